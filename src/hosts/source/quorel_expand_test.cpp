// Runs the built quorel-expand (cli/) on small files. It lives here because
// every cli/*.cpp is part of the executable.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "hosts/source/lexer.h"

namespace {

// What one run left behind; `status` is the exit status, or -1 if the command did not exit
// normally.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The process id keeps test processes that run at the same time apart. Within one process the same
// name gives the same path, so a later write replaces the earlier file.
std::string temp_path(const std::string& name) {
  return testing::TempDir() + "quorel_expand_" + std::to_string(getpid()) + "_" + name;
}

// Binary mode keeps CRLF as given. The temporary stream closes at the end of the statement, so the
// file is complete before a command reads it.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `env` prefixes the command (`PATH=... `); `args` are passed as they are.
CliRun run_cli(const std::string& args, const std::string& stdin_text = "",
               const std::string& env = "") {
  // Each run reuses these three files, so the results are read back into strings before returning.
  std::string in = temp_path("stdin"), out = temp_path("stdout"), err = temp_path("stderr");
  write_file(in, stdin_text);
  // The shell splits `args`, so callers quote paths themselves. `env` comes first in the command
  // and may also hold whole commands ending in `;`, such as `ulimit`, whose effect the CLI
  // inherits from the shell.
  std::string command =
      env + "'" QUOREL_EXPAND_BIN "' " + args + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
  int raw = std::system(command.c_str());
  CliRun result;
  // This is the status of the shell: a CLI killed by a signal shows as 128 plus the signal number
  // if the shell reports it, or as -1 if the shell's own process ended that way.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_file(out);
  result.err = read_file(err);
  return result;
}

// A source file in the temporary directory; its path as the CLI is given it.
std::string source(const std::string& name, const std::string& text) {
  std::string path = temp_path(name);
  write_file(path, text);
  return path;
}

// Puts an executable `rustfmt` running `script` in `dir`, to lead PATH with.
void write_rustfmt(const std::string& dir, const std::string& script) {
  // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test as well.
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  write_file(dir + "/rustfmt", script);
  ASSERT_EQ(std::system(("chmod +x '" + dir + "/rustfmt'").c_str()), 0);
}

// Mistakes in the command line exit with 2, a file that cannot be read with 1, and nothing goes to
// stdout for the latter.
TEST(QuorelExpand, HelpAndUsage) {
  CliRun help = run_cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: quorel-expand [--spans] [--format] FILE"), std::string::npos);
  // A mistake gets one line and a pointer to the help, not the help.
  const std::string try_help = "try 'quorel-expand --help'\n";
  CliRun none = run_cli("");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "quorel-expand: no FILE given\n" + try_help);
  CliRun bogus = run_cli("--bogus x.rs");
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.err, "quorel-expand: unknown option '--bogus'\n" + try_help);
  std::string path = temp_path("does_not_exist.rs");
  CliRun missing = run_cli("'" + path + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "quorel-expand: cannot read '" + path + "': No such file or directory\n" + try_help);
}

TEST(QuorelExpand, FileWithoutInvocationsIsUnchanged) {
  // None of these is an invocation: one `#[quorel]` is inside a raw string, one inside a comment,
  // and `quorelish` is another identifier. The shebang, the CRLF line ends and the odd spacing
  // would show any rewriting of the text.
  std::string text =
      "#!/usr/bin/env run\r\n//! crate docs\r\nfn  main( ) { let s = r#\"#[quorel]\"#; }  // c\r\n"
      "/* #[quorel] */ #[quorelish] trait T {}\r\n";
  CliRun r = run_cli("'" + source("plain.rs", text) + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text);
  EXPECT_EQ(r.err, "");
}

TEST(QuorelExpand, LexingErrors) {
  // Lines and columns count from 1: the open quote follows four spaces on the second line, hence
  // 2:5.
  std::string path = source("bad.rs", "fn f() {\n    \"open\n}\n");
  CliRun r = run_cli("'" + path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, path + ":2:5: error: unterminated double quote string\n");

  // `-` reads standard input, which messages call `<stdin>`. The stray `)` is the 16th character
  // and the `{` it fails to close is the 7th.
  CliRun piped = run_cli("-", "mod m { fn g() ) }");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err,
            "<stdin>:1:16: error: mismatched closing delimiter: `)`, expected `}` for the `{` at "
            "1:7\n");
}

TEST(QuorelExpand, ExpandsItemsInPlace) {
  // The spacing in `keep( )` and `tail( )` is unusual on purpose, so printing these parts from
  // tokens instead of copying them would fail the comparison.
  std::string before = "// head\nmod m {\n    fn keep( ) {}\n";
  std::string after = "\n    fn tail( ) {}\n}\n";
  std::string text = before + "    #[quorel]\n    pub trait T { async fn f(&self) -> u8; }" + after;
  CliRun r = run_cli("'" + source("trait.rs", text) + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Without this check a short output would make the subtraction below wrap around and `substr`
  // throw.
  ASSERT_GT(r.out.size(), before.size() + after.size());
  EXPECT_EQ(r.out.substr(0, before.size()), before);
  EXPECT_EQ(r.out.substr(r.out.size() - after.size()), after);
  EXPECT_EQ(r.out.find("[quorel"), std::string::npos) << r.out;
  // The method has no body, so no `async move` block is generated and the word must be gone
  // altogether.
  EXPECT_EQ(r.out.find("async"), std::string::npos) << r.out;
  quorel::hosts::source::SourceHost host(r.out);
  EXPECT_TRUE(quorel::hosts::source::lex(host).ok()) << r.out;
}

// The expansion reads as Rust: tight references and generics, a signature
// too long for its line broken up, one where predicate per line, the doc
// comment as written and the body's own line breaks.
TEST(QuorelExpand, PrintsTheExpansionAsRust) {
  std::string text =
      "#[quorel]\n"
      "pub trait Store {\n"
      "    /// Reads one.\n"
      "    async fn get(&self, key: &str) -> Option<String>;\n"
      "    async fn sum<'a>(&'a self, a: u64) -> u64 where Self: Sync {\n"
      "        let x = a\n"
      "            .checked_add(1)\n"
      "            .unwrap();\n"
      "        x\n"
      "    }\n"
      "}\n";
  CliRun r = run_cli("-", text);
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared whole, since each line shows a layout rule. The first `allow` list takes 96 columns
  // and stays on one line, while the ten lints of the second pass 120 and are broken up. The body
  // keeps its line breaks but gets new indentation: `.checked_add(1)` moves from column 12 to 20
  // because it now sits two blocks deeper.
  EXPECT_EQ(r.out,
            "pub trait Store {\n"
            "    /// Reads one.\n"
            "    #[allow(elided_named_lifetimes, clippy::type_complexity, "
            "clippy::type_repetition_in_bounds)]\n"
            "    fn get<'life0, 'life1, 'quorel>(\n"
            "        &'life0 self,\n"
            "        key: &'life1 str\n"
            "    ) -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = Option<String>> + "
            "::core::marker::Send + 'quorel>>\n"
            "    where\n"
            "        'life0: 'quorel,\n"
            "        'life1: 'quorel,\n"
            "        Self: 'quorel;\n"
            "    #[allow(\n"
            "        elided_named_lifetimes,\n"
            "        clippy::async_yields_async,\n"
            "        clippy::diverging_sub_expression,\n"
            "        clippy::let_unit_value,\n"
            "        clippy::needless_arbitrary_self_type,\n"
            "        clippy::no_effect_underscore_binding,\n"
            "        clippy::shadow_same,\n"
            "        clippy::type_complexity,\n"
            "        clippy::type_repetition_in_bounds,\n"
            "        clippy::used_underscore_binding\n"
            "    )]\n"
            "    fn sum<'a, 'quorel>(\n"
            "        &'a self,\n"
            "        a: u64\n"
            "    ) -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = u64> + "
            "::core::marker::Send + 'quorel>>\n"
            "    where\n"
            "        Self: Sync,\n"
            "        'a: 'quorel + ,\n"
            "        Self: ::core::marker::Sync + 'quorel\n"
            "    {\n"
            "        Box::pin(async move {\n"
            "            if let ::core::option::Option::Some(__ret) = "
            "::core::option::Option::None::<u64> {\n"
            "                #[allow(unreachable_code)]\n"
            "                return __ret;\n"
            "            }\n"
            "            let __self = self;\n"
            "            let a = a;\n"
            "            let __ret: u64 = {\n"
            "                let x = a\n"
            "                    .checked_add(1)\n"
            "                    .unwrap();\n"
            "                x\n"
            "            };\n"
            "            #[allow(unreachable_code)]\n"
            "            __ret\n"
            "        })\n"
            "    }\n"
            "}\n");
}

// A refused item still gives output: the text before it is copied and `compile_error` stands in
// its place, while the exit status is 1.
TEST(QuorelExpand, CompileErrorsPointAtTheirSpan) {
  std::string path = source("refused.rs", "fn a() {}\n  #[quorel(bogus)]\ntrait T {}\n");
  CliRun r = run_cli("'" + path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, 12), "fn a() {}\n  ");
  EXPECT_NE(r.out.find("compile_error"), std::string::npos) << r.out;
  // The refusal points into the invoking attribute.
  std::smatch m;
  // The match holds iterators into `r.err`, so `r` must stay alive and unchanged while `m` is
  // read.
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("^(.*):2:([0-9]+): error: .+\n$"))) << r.err;
  EXPECT_EQ(m[1].str(), path);
  // The attribute's `#` is at column 3 and the `)` after `bogus` at column 17, so any token
  // between them is accepted.
  EXPECT_GE(std::stoi(m[2].str()), 3);
  EXPECT_LE(std::stoi(m[2].str()), 17);
}

TEST(QuorelExpand, FrontEndErrorsAtTheirTokens) {
  struct Row {
    const char* file;
    const char* error;
  };
  // Errors about the arguments point at the attribute, others at the offending token. After
  // `unsafe` is read, the list of expected words no longer has it, and `fn` at 2:8 is to blame.
  // When the input ends there is no token to point at, so the attribute's position 1:1 is used.
  const Row rows[] = {
      {"#[quorel(Send)] trait T {}\n", ":1:1: error: expected #[quorel] or #[quorel(?Send)]"},
      {"#[quorel(?Send,)] trait T {}\n", ":1:1: error: expected #[quorel] or #[quorel(?Send)]"},
      {"#[quorel]\nstruct S;\n", ":2:1: error: expected one of: `unsafe`, `pub`, `trait`, `impl`"},
      {"#[quorel]\nunsafe fn f() {}\n", ":2:8: error: expected one of: `pub`, `trait`, `impl`"},
      {"#[quorel]\nunsafe\n",
       ":1:1: error: unexpected end of input, expected one of: `pub`, `trait`, `impl`"},
      {"mod m {\n  #[quorel]\n  impl X { async fn f(&self) {} }\n}\n",
       ":2:3: error: expected a trait impl"},
  };
  for (const Row& row : rows) {
    std::string path = source("front.rs", row.file);
    CliRun r = run_cli("'" + path + "'");
    EXPECT_EQ(r.status, 1) << row.file;
    EXPECT_EQ(r.err, path + row.error + "\n") << row.file;
  }
}

TEST(QuorelExpand, EachItemHasItsOwnCallSite) {
  // The second attribute is the refused one, so its error must carry 3:1; a call site shared by
  // the whole file would give 1:1.
  CliRun r = run_cli("--spans -", "#[quorel]\ntrait A {}\n#[quorel(Send)]\ntrait B {}\n");
  EXPECT_NE(r.out.find("compile_error 3:1 call-site"), std::string::npos) << r.out;
  // Here only the first trait has an async method, so `Pin` comes from its expansion and must keep
  // 1:1 although another invocation follows.
  r = run_cli("--spans -", "#[quorel]\ntrait A { async fn f(); }\n  #[quorel]\ntrait B {}\n");
  EXPECT_NE(r.out.find("Pin 1:1 call-site"), std::string::npos) << r.out;
}

// The listing has one token per line: its text, its position and the kind of its span. Tokens of
// the item keep their own place, as `trait` at 2:1 does.
TEST(QuorelExpand, SpansListing) {
  CliRun r = run_cli("--spans -", "#[quorel]\ntrait T { async fn f(&self); }\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  size_t count = 0;
  bool saw_user_trait = false;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_TRUE(
        std::regex_match(line, std::regex("\\S+ [0-9]+:[0-9]+ (call-site|mixed-site|user)")))
        << line;
    if (line == "trait 2:1 user") saw_user_trait = true;
  }
  // Guards against a listing that is well formed but nearly empty, which the loop alone would
  // accept.
  EXPECT_GT(count, 10u);
  EXPECT_TRUE(saw_user_trait) << r.out;
}

TEST(QuorelExpand, Format) {
  std::string text = "fn  main( ){let x=1;}\n";
  std::string path = source("format.rs", text);
  // With no rustfmt to be found the text comes out as it was, with a warning and status 0:
  // formatting is optional.
  CliRun without = run_cli("--format '" + path + "'", "", "PATH=/nonexistent ");
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(without.out, text);
  EXPECT_NE(without.err.find("rustfmt is not on PATH"), std::string::npos);

  const char* home = std::getenv("HOME");
  // A null HOME must not reach the string constructor; with an empty one the path names no rustfmt
  // in the usual case and the rest is skipped.
  std::string cargo_bin = std::string(home ? home : "") + "/.cargo/bin";
  // The skip leaves the test here, but the expectations above have already run and still count.
  if (access((cargo_bin + "/rustfmt").c_str(), X_OK) != 0) GTEST_SKIP() << "no rustfmt";
  CliRun with = run_cli("--format '" + path + "'", "", "PATH='" + cargo_bin + ":/usr/bin:/bin' ");
  EXPECT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.out, "fn main() {\n    let x = 1;\n}\n");
}

// The macro reads the item as written: its own `where` token, and the
// parameters in their order for the where clause.
TEST(QuorelExpand, TheItemReachesTheMacroAsWritten) {
  CliRun r = run_cli("--spans -",
                     "#[quorel]\ntrait T {\n    async fn a<T, 'a>(t: T, x: &'a u8) where;\n}\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The `where` of the source stands at 3:40, so finding that position shows that the token was
  // taken over and not made anew.
  size_t where = r.out.find("where 3:40 user\n");
  ASSERT_NE(where, std::string::npos) << r.out;
  // Both searches start after `where`, to pass over the parameter list. `T` is declared at 3:16;
  // the `a` of `'a` is listed at 3:19, where its quote is, because both tokens of a lifetime span
  // all of it. The method's own name `a` is at 3:14 and cannot be mistaken for it.
  size_t t = r.out.find("T 3:16 user", where);
  size_t a = r.out.find("a 3:19 user", where);
  EXPECT_LT(t, a) << r.out;
}

TEST(QuorelExpand, NestedInvocationsHaveTheirOwnCallSites) {
  std::string text =
      "#[quorel]\nimpl A for S {\n    async fn f(&self) {\n        #[quorel]\n"
      "        impl B for T { async fn g(&self) {} }\n    }\n}\n";
  CliRun r = run_cli("--spans -", text);
  ASSERT_EQ(r.status, 0) << r.err;
  // Had the inner attribute been left in the outer expansion, its name would be listed here: eight
  // spaces and `#[` put it at column 11.
  EXPECT_EQ(r.out.find("quorel 4:11 user"), std::string::npos) << r.out;  // the inner attribute
  // Each `Pin` is made by the expansion whose attribute it points at.
  EXPECT_NE(r.out.find("Pin 1:1 call-site"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Pin 4:9 call-site"), std::string::npos) << r.out;
}

// Two attributes could put the macro on an item, yet one warning is printed, at the first of them.
// Neither item is expanded and the status stays 0.
TEST(QuorelExpand, SaysOnceWhatItCannotKnow) {
  std::string text =
      "#[cfg_attr(test, quorel)]\ntrait A {}\n#[cfg_attr(x, quorel::quorel)]\ntrait B {}\n";
  std::string path = source("cfg.rs", text);
  CliRun r = run_cli("'" + path + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text);
  EXPECT_EQ(r.err, path +
                       ":1:1: warning: quorel-expand does not evaluate `cfg_attr`, so items it "
                       "puts the macro on are left as written\n");
}

TEST(QuorelExpand, OutputThatCannotBeWrittenIsAnError) {
  std::string path = source("write.rs", "#[quorel]\ntrait T { async fn f(&self); }\n");
  // Writes to /dev/full fail as on a full disk, and `>&-` starts the CLI with its standard output
  // closed. The command is built here because `run_cli` sends the output to a file.
  for (const char* redirect : {">/dev/full", ">&-"}) {
    std::string command = "'" QUOREL_EXPAND_BIN "' '" + path + "' " + redirect + " 2>'" +
                          temp_path("write_err") + "'";
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << redirect;
    EXPECT_NE(read_file(temp_path("write_err")).find("cannot write the output"), std::string::npos)
        << redirect;
  }
}

// A rustfmt that never finishes is stopped, with what it started.
TEST(QuorelExpand, FormatGivesUp) {
  std::string dir = temp_path("hanging");
  std::string pid_file = dir + "/child.pid";
  ASSERT_NO_FATAL_FAILURE(
      write_rustfmt(dir, "#!/bin/sh\nsleep 60 &\necho $! > '" + pid_file + "'\nwait\n"));
  std::string text = "fn  main( ){}\n";
  CliRun r = run_cli("--format '" + source("hang.rs", text) + "'", "",
                     "QUOREL_EXPAND_RUSTFMT_TIMEOUT=1 PATH='" + dir + ":/usr/bin:/bin' ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text);
  EXPECT_NE(r.err.find("rustfmt did not finish within 1 seconds"), std::string::npos) << r.err;
  std::string child = read_file(pid_file);
  // An empty file would make `stol` throw; the newline that `echo` writes after the number is
  // ignored.
  ASSERT_FALSE(child.empty());
  pid_t pid = static_cast<pid_t>(std::stol(child));
  bool gone = false;
  // Signal 0 delivers nothing and only asks whether the process exists. A killed process still
  // counts as existing until it is reaped, so this polls up to 200 times, 10 ms apart, about two
  // seconds in all.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = kill(pid, 0) != 0;
    if (!gone) usleep(10000);
  }
  // Ends the leftover `sleep` so that a failing test does not leave it behind for a minute.
  if (!gone) kill(pid, SIGKILL);
  EXPECT_TRUE(gone) << "rustfmt's child " << pid << " outlived it";
}

// A rustfmt that succeeds with no output would lose the text.
TEST(QuorelExpand, FormatThatPrintsNothingIsAFailure) {
  std::string dir = temp_path("silent");
  // The script reads all its input and exits with 0, so the empty output is the only sign that
  // something went wrong.
  ASSERT_NO_FATAL_FAILURE(write_rustfmt(dir, "#!/bin/sh\ncat >/dev/null\nexit 0\n"));
  std::string text = "fn  main( ){}\n";
  CliRun r = run_cli("--format '" + source("silent.rs", text) + "'", "",
                     "PATH='" + dir + ":/usr/bin:/bin' ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, text);
  EXPECT_EQ(r.err, "quorel-expand: warning: rustfmt printed nothing; output left unformatted\n");
}

#if defined(__SANITIZE_ADDRESS__)
#define QUOREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The `__has_feature` test is nested, not joined with `&&`, because a compiler without it could
// not parse the call even when the first half is false.
#define QUOREL_TEST_SANITIZED 1
#endif
#endif

// Under a small stack and address space: with no room for its large work
// thread it takes a smaller one, and with none it refuses on the main
// thread rather than overflow it. Out of memory is its own status.
TEST(QuorelExpand, LimitsAreReportedNotCrashedInto) {
#ifdef QUOREL_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
  // 2,000 nested parentheses make the depth that the stack has to bear.
  std::string deep = "#[quorel]\ntrait T { async fn f(&self) -> u8 { " + std::string(2000, '(') +
                     "1" + std::string(2000, ')') + " } }\n";
  std::string path = source("deep.rs", deep);
  // Address-space limits in KiB, from tight to roomier. Which of the statuses comes out depends on
  // how much room is left for a work thread, so the loop accepts each orderly end and checks that
  // its message fits.
  for (const char* kib : {"12000", "24000", "60000"}) {
    SCOPED_TRACE(kib);
    CliRun r =
        run_cli("'" + path + "'", "", std::string("ulimit -s 1024; ulimit -v ") + kib + "; ");
    // 139 is the shell's report of SIGSEGV.
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 3) << r.status << r.err;
    if (r.status == 1) {
      EXPECT_NE(r.err.find("nesting too deep"), std::string::npos) << r.err;
    } else if (r.status == 3) {
      EXPECT_EQ(r.err, "quorel-expand: out of memory\n");
    }
  }
  // At the tightest limit the outcome is fixed: a refusal that names the main thread's stack size,
  // the 1024 set by `ulimit -s`.
  CliRun refused = run_cli("'" + path + "'", "", "ulimit -s 1024; ulimit -v 12000; ");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("nesting too deep for the 1024 KiB stack"), std::string::npos)
      << refused.err;

  // Three million tokens in 6 MB of text. The limit of 100,000 KiB leaves about 34 bytes for each
  // token, even before the program itself is counted, so memory runs out.
  std::string big;
  for (int i = 0; i < 3'000'000; ++i) big += "x ";
  CliRun oom = run_cli("'" + source("big.rs", big) + "'", "", "ulimit -v 100000; ");
  EXPECT_EQ(oom.status, 3) << oom.err;
  EXPECT_EQ(oom.err, "quorel-expand: out of memory\n");
}

}  // namespace
