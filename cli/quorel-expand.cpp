// quorel-expand: shows what `#[quorel]` does to a Rust source file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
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

constexpr const char* kUsage = R"(usage: quorel-expand [--spans] [--format] FILE

Prints FILE (`-` reads standard input) with every item that carries
#[quorel], #[quorel(...)], #[quorel::quorel] or #[quorel::quorel(...)]
replaced by the macro's expansion. Everything else is printed unchanged.

options:
  --spans    print, instead of the file, the expansion of each item one token
             per line: TOKEN LINE:COL HYGIENE, where HYGIENE is call-site,
             mixed-site or user (a token of the input); items are separated
             by an empty line
  --format   pass the result through `rustfmt --edition 2021` when rustfmt
             is on PATH
  -h, --help show this text
  --version  print the version

Errors are reported as FILE:LINE:COL: error: MESSAGE. An item the macro
refuses is replaced by the compile error it expands to.

exit status: 0 success; 1 the file does not lex, cannot be read, or an
expansion is a compile error; 2 bad usage or an internal error.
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

void report(std::string_view file, const Location& at, std::string_view message) {
  std::cerr << file << ':' << at.line << ':' << at.column << ": error: " << message << '\n';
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
  auto expanded = quorel::hosts::source::expand_source(host, quorel::expand_attribute);
  if (!expanded) {
    report(shown_name, host.location(expanded.error().first), expanded.error().message);
    return 1;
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
      if (auto formatted = quorel::cli::rustfmt(output, problem)) {
        output = std::move(*formatted);
      } else {
        std::cerr << "quorel-expand: warning: " << problem << "; output left unformatted\n";
      }
    }
  }
  std::cout << output;
  std::cout.flush();
  for (const auto& error : expanded->errors) report(shown_name, error.location, error.message);
  return expanded->errors.empty() ? 0 : 1;
}

}  // namespace

extern "C" int quorel_expand_main(int argc, char** argv) {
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
    return run(options);
  } catch (const quorel::syntax::InternalError& e) {
    std::cerr << "internal error: " << e.message << "\n";
  } catch (const std::exception& e) {
    std::cerr << "internal error: " << e.what() << "\n";
  }
  return 2;
}
