// quorel-expand: shows what `#[quorel]` does to a Rust source file.
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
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
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include "entry.h"
#include "hosts/source/expand_source.h"
#include "lib/quorel.h"
#include "rustfmt.h"
#include "syntax/error.h"
#include "syntax/parser.h"

#ifndef QUOREL_VERSION
#error "QUOREL_VERSION must name the package version (both builds define it)"
#endif

namespace {

using quorel::hosts::source::Location;
using quorel::hosts::source::SourceHost;

constexpr const char* kTryHelp = "try 'quorel-expand --help'\n";

// Exit statuses (the help text lists them).
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;
constexpr int kDefect = 2;
constexpr int kOutOfMemory = 3;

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
expansion is a compile error, the output cannot be written, or the input
nests deeper than the stack quorel-expand can get allows; 2 bad usage or an
internal error; 3 out of memory.
)";

struct Options {
  bool spans = false;
  bool format = false;
  bool version = false;
  std::string file;
};

bool parse_options(int argc, char** argv, Options& options, bool& help) {
  bool have_file = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      options.version = true;
      return true;
    } else if (arg == "--spans") {
      options.spans = true;
    } else if (arg == "--format") {
      options.format = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "quorel-expand: unknown option '" << arg << "'\n";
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
    std::cerr << "quorel-expand: cannot read '" << options.file << "': " << reason << "\n"
              << kTryHelp;
    return kFailed;
  }
  std::string shown_name = options.file == "-" ? "<stdin>" : options.file;
  SourceHost host(std::move(text));
  auto expanded = quorel::hosts::source::expand_source(host, quorel::expand_attribute);
  if (!expanded) {
    report(shown_name, host.location(expanded.error().first), expanded.error().message);
    return kFailed;
  }
  std::string output;
  if (options.spans) {
    for (size_t i = 0; i < expanded->items.size(); ++i) {
      if (i > 0) output += '\n';
      host.set_call_site(expanded->call_sites[i]);
      output += quorel::hosts::source::list_spans(expanded->items[i], host);
    }
  } else {
    output = std::move(expanded->text);
    if (options.format) {
      std::string problem;
      if (auto formatted = quorel::cli::rustfmt(output, rustfmt_timeout(), problem)) {
        output = std::move(*formatted);
      } else {
        std::cerr << "quorel-expand: warning: " << problem << "; output left unformatted\n";
      }
    }
  }
  errno = 0;
  std::cout << output;
  std::cout.flush();
  bool written = static_cast<bool>(std::cout);
  int write_error = errno;
  for (const auto& notice : expanded->notices) {
    report(shown_name, notice.location, notice.message, "warning");
  }
  for (const auto& error : expanded->errors) report(shown_name, error.location, error.message);
  if (!written) {
    std::cerr << "quorel-expand: cannot write the output"
              << (write_error != 0 ? std::string(": ") + std::strerror(write_error) : "") << "\n";
    return kFailed;
  }
  return expanded->errors.empty() ? 0 : kFailed;
}

// The core refuses input whose parse would take more than its budget of
// native stack, measured from where parsing starts; the compiler gives a
// macro 8 MiB for it. The main thread's stack may be smaller (ulimit -s),
// so the work runs on a thread whose stack is known to be ample, or on one
// as large as the compiler's when memory is short.
constexpr size_t kWorkStack = size_t{64} << 20;
constexpr size_t kLeastStack = 2 * quorel::syntax::kStackBudget;

// The main thread's stack as the system lets it grow.
size_t main_stack_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(limit.rlim_cur);
}

int on_work_stack(const std::string& file, const std::function<int()>& work) {
  struct Job {
    const std::function<int()>* work;
    int status = kDefect;
    std::exception_ptr error;
  } job{&work, kDefect, nullptr};
  auto trampoline = [](void* arg) -> void* {
    Job& j = *static_cast<Job*>(arg);
    try {
      j.status = (*j.work)();
    } catch (...) {
      j.error = std::current_exception();
    }
    return nullptr;
  };
  for (size_t size : {kWorkStack, kLeastStack}) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size);
    pthread_t thread;
    int created = pthread_create(&thread, &attr, trampoline, &job);
    pthread_attr_destroy(&attr);
    if (created != 0) continue;
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return job.status;
  }
  // No thread to be had: the main thread will do if its stack holds the
  // budget; parsing on a smaller one could overflow it.
  size_t stack = main_stack_limit();
  if (stack >= kLeastStack) return work();
  std::cerr << "quorel-expand: cannot expand '" << file << "': nesting too deep for the "
            << stack / 1024 << " KiB stack it runs on (no thread with " << kLeastStack / 1024
            << " KiB could be started)\n";
  return kFailed;
}

}  // namespace

extern "C" int quorel_expand_main(int argc, char** argv) {
  reserve_standard_streams();
  std::ios::sync_with_stdio(false);
  try {
    Options options;
    bool help = false;
    if (!parse_options(argc, argv, options, help)) {
      std::cerr << kTryHelp;
      return kBadUsage;
    }
    if (help) {
      std::cout << kUsage;
      return 0;
    }
    if (options.version) {
      std::cout << "quorel-expand " QUOREL_VERSION "\n";
      return 0;
    }
    return on_work_stack(options.file, [&] { return run(options); });
  } catch (const std::bad_alloc&) {
    // Unwinding has released what the work held.
    std::cerr << "quorel-expand: out of memory\n";
    return kOutOfMemory;
  } catch (const quorel::syntax::InternalError& e) {
    std::cerr << "internal error: " << e.message << "\n";
  } catch (const std::exception& e) {
    std::cerr << "internal error: " << e.what() << "\n";
  }
  return kDefect;
}
