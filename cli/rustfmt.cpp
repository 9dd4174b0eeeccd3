#include "rustfmt.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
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

void read_all(int fd, std::string& out) {
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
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

std::optional<std::string> rustfmt(const std::string& text, std::string& problem) {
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
  std::string edition = "--edition";
  std::string year = "2021";
  char* argv[] = {program->data(), edition.data(), year.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    problem = "cannot run " + *program + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  in.close_read();
  out.close_write();
  err.close_write();

  // A writer and a reader of stderr beside the reader of stdout, so that no
  // pipe filling up can stall the others.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  std::thread writer([&] {
    write_all(in.write, text);
    in.close_write();
  });
  std::string errors;
  std::thread error_reader([&] { read_all(err.read, errors); });
  std::string formatted;
  read_all(out.read, formatted);
  writer.join();
  error_reader.join();
  sigaction(SIGPIPE, &previous, nullptr);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem = "rustfmt failed";
    if (!errors.empty()) problem += ":\n" + errors;
    return std::nullopt;
  }
  return formatted;
}

}  // namespace quorel::cli
