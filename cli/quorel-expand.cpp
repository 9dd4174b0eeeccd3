// quorel-expand: shows what `#[quorel]` does to a Rust source file.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "entry.h"
#include "hosts/source/expand_source.h"
#include "lib/quorel.h"
#include "rustfmt.h"
#include "syntax/error.h"

#ifndef QUOREL_VERSION
#error "QUOREL_VERSION must name the package version (both builds define it)"
#endif

namespace {

using quorel::hosts::source::Location;
using quorel::hosts::source::SourceHost;

// Goes to standard output for `--help` and to standard error after bad options. The options, the
// default of 60 seconds and the exit statuses it states are decided in parse_options,
// rustfmt_timeout, run and quorel_expand_main, so a change there has to be repeated here.
constexpr const char* kUsage = R"(usage: quorel-expand [--spans] [--format] FILE

Prints FILE (`-` reads standard input) with every item that carries the
macro's attribute replaced by its expansion, as the compiler receives it,
laid out on lines of its own; everything else is printed unchanged. The
attribute is #[quorel], #[quorel::quorel], #[::quorel::quorel] or a name a
`use` in FILE gives the macro (`use quorel::quorel as boxed;`), with or
without arguments. Invocations in an expansion are expanded in turn.
Attributes under `cfg_attr` and names given to the macro in other files are
not seen; quorel-expand says so once when FILE has such a `use` or
`cfg_attr`.

options:
  --spans    print, instead of the file, the expansion of each item one token
             per line: TOKEN LINE:COL HYGIENE, where HYGIENE is call-site,
             mixed-site or user (a token of the input); items are separated
             by an empty line
  --format   pass the result through `rustfmt --edition 2021` when rustfmt
             is on PATH; when it fails or runs longer than
             QUOREL_EXPAND_RUSTFMT_TIMEOUT seconds (default 60, then killed),
             a warning says so and the output is left unformatted
  -h, --help show this text
  --version  print the version

Errors are reported as FILE:LINE:COL: error: MESSAGE. An item the macro
refuses is replaced by the compile error it expands to.

exit status: 0 success; 1 the file does not lex or cannot be read, an
expansion is a compile error, or the output cannot be written; 2 bad usage
or an internal error.
)";

struct Options {
  bool spans = false;
  bool format = false;
  bool version = false;
  std::string file;
};

// False means bad usage: a message has been printed and the caller adds the usage text and exits
// with 2. `--help` only sets a flag and the loop goes on, so `--help --bogus` is still an error.
bool parse_options(int argc, char** argv, Options& options, bool& help) {
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      // Returns at once: no FILE is needed and later arguments are not looked at, so `--version
      // --bogus` prints the version.
      options.version = true;
      return true;
    } else if (arg == "--spans") {
      options.spans = true;
    } else if (arg == "--format") {
      options.format = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone `-` has size 1 and does not get here; it is taken as FILE, meaning standard input.
      std::cerr << "quorel-expand: unknown option " << arg << "\n";
      return false;
    } else if (have_file) {
      std::cerr << "quorel-expand: more than one FILE given\n";
      return false;
    } else {
      options.file = arg;
      have_file = true;
    }
  }
  if (!have_file && !help) std::cerr << "quorel-expand: no FILE given\n";
  return have_file || help;
}

// Reads FILE into `text`; on failure `reason` says why, in the system's words
// where it has them.
bool read_input(const std::string& file, std::string& text, std::string& reason) {
  // Cleared so that a failure the system gives no code for is not explained by an older, unrelated
  // errno.
  errno = 0;
  try {
    if (file == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
      if (!std::cin.bad()) return true;
    } else {
      std::ifstream in(file, std::ios::binary);
      if (in) {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.bad()) return true;
      }
    }
  } catch (const std::exception&) {
    // Reading a directory throws on some standard libraries; errno still says why.
  }
  reason = errno != 0 ? std::strerror(errno) : "read error";
  return false;
}

void report(std::string_view file, const Location& at, std::string_view message,
            std::string_view level = "error") {
  std::cerr << file << ':' << at.line << ':' << at.column << ": " << level << ": " << message
            << '\n';
}

// Seconds `--format` gives rustfmt.
int rustfmt_timeout() {
  // Anything but a whole positive number falls back to 60, and large values are capped at one day:
  // `90` gives 90, `1.5` and `10s` stop strtol before the end and give 60, `abc` reads as 0 and
  // gives 60, `100000` gives 86400. The cap also makes the cast to int lossless.
  const char* value = std::getenv("QUOREL_EXPAND_RUSTFMT_TIMEOUT");
  if (!value || !*value) return 60;
  char* end = nullptr;
  long seconds = std::strtol(value, &end, 10);
  if (*end != '\0' || seconds <= 0) return 60;
  return seconds > 86400 ? 86400 : static_cast<int>(seconds);
}

// Standard streams that are closed at start are opened on /dev/null, so
// that no file opened later takes their number; a closed standard output
// opened read-only makes every write to it fail, as it should.
void reserve_standard_streams() {
  // Goes upwards because open returns the lowest free number: once 0 is taken, a closed 1 is
  // normally what open hands back, and dup2 is needed only when it is not.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 || fd == 1 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int run(const Options& options) {
  std::string text;
  std::string reason;
  if (!read_input(options.file, text, reason)) {
    std::cerr << "quorel-expand: cannot read " << options.file << ": " << reason << "\n";
    return 1;
  }
  std::string shown_name = options.file == "-" ? "<stdin>" : options.file;
  SourceHost host(std::move(text));
  // Only a failure of the whole file ends the run here, with nothing printed. Items that expand to
  // a compile error are listed in `expanded->errors` instead; the output is still printed and the
  // exit status becomes 1 at the end.
  auto expanded = quorel::hosts::source::expand_source(host, quorel::expand_attribute);
  if (!expanded) {
    report(shown_name, host.location(expanded.error().first), expanded.error().message);
    return 1;
  }
  std::string output;
  if (options.spans) {
    for (size_t i = 0; i < expanded->items.size(); ++i) {
      if (i > 0) output += '\n';
      // `call_sites` runs parallel to `items`. The host holds one call site at a time, so it has
      // to be set for each item before that item's spans are listed.
      host.set_call_site(expanded->call_sites[i]);
      output += quorel::hosts::source::list_spans(expanded->items[i], host);
    }
  } else {
    output = std::move(expanded->text);
    if (options.format) {
      std::string problem;
      // `output` is replaced only on success, so after a failure the unformatted text is still
      // there to print.
      if (auto formatted = quorel::cli::rustfmt(output, rustfmt_timeout(), problem)) {
        output = std::move(*formatted);
      } else {
        std::cerr << "quorel-expand: warning: " << problem << "; output left unformatted\n";
      }
    }
  }
  // errno is cleared before writing and saved right after the flush, since the reports below write
  // to standard error and could change it. Without the flush, a failure on buffered text would
  // show up only after the status had been decided.
  errno = 0;
  std::cout << output;
  std::cout.flush();
  bool written = static_cast<bool>(std::cout);
  int write_error = errno;
  for (const auto& notice : expanded->notices) {
    report(shown_name, notice.location, notice.message, "warning");
  }
  for (const auto& error : expanded->errors) report(shown_name, error.location, error.message);
  // Checked after the notices and errors, so that a failed write does not hide them.
  if (!written) {
    std::cerr << "quorel-expand: cannot write the output"
              << (write_error != 0 ? std::string(": ") + std::strerror(write_error) : "") << "\n";
    return 1;
  }
  return expanded->errors.empty() ? 0 : 1;
}

// The core refuses input whose parse would take more than its budget of
// native stack, measured from where parsing starts; the compiler gives a
// macro 8 MiB. The main thread's stack may be smaller (ulimit -s), so the
// work runs on a thread whose stack is known to be ample.
constexpr size_t kWorkStack = size_t{64} << 20;

// Runs `work` on a new thread and waits for it, giving back its status or its exception as a
// direct call would.
int on_work_stack(const std::function<int()>& work) {
  // Lives in this stack frame and is shared with the thread by pointer; that holds because
  // pthread_join comes before every use of the result and before the return.
  struct Job {
    const std::function<int()>* work;
    int status = 2;
    std::exception_ptr error;
  } job{&work, 2, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kWorkStack);
  pthread_t thread;
  // Captures nothing, so it converts to the plain function pointer pthread_create takes. An
  // exception leaving a thread's start function would end the process, so it is stored and carried
  // across.
  auto trampoline = [](void* arg) -> void* {
    Job& j = *static_cast<Job*>(arg);
    try {
      j.status = (*j.work)();
    } catch (...) {
      j.error = std::current_exception();
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attr, trampoline, &job) != 0) {
    pthread_attr_destroy(&attr);
    return work();  // no thread to be had: the main thread will do
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // Rethrown on the calling thread, where the handlers in quorel_expand_main turn it into a
  // message and status 2.
  if (job.error) std::rethrow_exception(job.error);
  return job.status;
}

}  // namespace

extern "C" int quorel_expand_main(int argc, char** argv) {
  // Has to come before anything opens a file, or that file could be given number 0, 1 or 2.
  reserve_standard_streams();
  // Has to come before the first input or output on the standard streams; changing it later has an
  // implementation-defined effect.
  std::ios::sync_with_stdio(false);
  try {
    Options options;
    bool help = false;
    if (!parse_options(argc, argv, options, help)) {
      std::cerr << kUsage;
      return 2;
    }
    if (help) {
      std::cout << kUsage;
      return 0;
    }
    if (options.version) {
      std::cout << "quorel-expand " QUOREL_VERSION "\n";
      return 0;
    }
    return on_work_stack([&] { return run(options); });
  } catch (const quorel::syntax::InternalError& e) {
    std::cerr << "internal error: " << e.message << "\n";
  } catch (const std::exception& e) {
    std::cerr << "internal error: " << e.what() << "\n";
  }
  return 2;
}
