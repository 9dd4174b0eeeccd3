#include "rustfmt.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace quorel::cli {

namespace {

std::optional<std::string> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view dirs(path);
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

// Reads what is there on `fd` into `out`; false at its end.
bool read_some(int fd, std::string& out) {
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      return true;
    }
    if (n == 0 || errno != EINTR) return false;
  }
}

// Reads `out_fd` and `err_fd` to their ends or until `deadline`; false when
// the deadline came first.
bool read_both(int out_fd, std::string& out, int err_fd, std::string& err,
               std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000 * 1000)));
    if (ready < 0 && errno != EINTR) return true;  // nothing more can be read
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!read_some(fds[i].fd, *sinks[i])) {
        fds[i].fd = -1;  // poll skips it from now on
        --open_count;
      }
    }
  }
  return true;
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return;  // rustfmt stopped reading; its status tells what went wrong
    }
  }
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  ~Pipe() {
    close_read();
    close_write();
  }
};

}  // namespace

std::optional<std::string> rustfmt(const std::string& text, int timeout_seconds,
                                   std::string& problem) {
  std::optional<std::string> program = find_on_path("rustfmt");
  if (!program) {
    problem = "rustfmt is not on PATH";
    return std::nullopt;
  }
  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) {
    problem = std::string("cannot create pipes: ") + std::strerror(errno);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // A process group of its own, so that a timeout stops what it started
  // too (rustup's rustfmt is a proxy that runs the real one).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string edition = "--edition";
  std::string year = "2021";
  char* argv[] = {program->data(), edition.data(), year.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program->c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    problem = "cannot run " + *program + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  in.close_read();
  out.close_write();
  err.close_write();

  // A writer beside the reader of both outputs, so that no pipe filling up
  // can stall the others.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::thread writer;
  try {
    writer = std::thread([&] {
      write_all(in.write, text);
      in.close_write();
    });
  } catch (const std::system_error& e) {
    kill(-pid, SIGKILL);
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGPIPE, &previous, nullptr);
    problem = std::string("cannot start a thread to feed rustfmt: ") + e.what();
    return std::nullopt;
  }
  std::string errors;
  std::string formatted;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool finished = read_both(out.read, formatted, err.read, errors, deadline);
  // It may also close its outputs and keep running.
  int status = 0;
  while (finished) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      finished = false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!finished) {
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Once nothing reads its input any more, the writer's write fails.
  out.close_read();
  err.close_read();
  writer.join();
  sigaction(SIGPIPE, &previous, nullptr);

  if (!finished) {
    problem = "rustfmt did not finish within " + std::to_string(timeout_seconds) +
              " seconds and was stopped";
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem = "rustfmt failed";
    if (!errors.empty()) problem += ":\n" + errors;
    return std::nullopt;
  }
  // Nothing back for something is no formatting: the text would be lost.
  if (formatted.empty() && !text.empty()) {
    problem = "rustfmt printed nothing";
    return std::nullopt;
  }
  return formatted;
}

}  // namespace quorel::cli
