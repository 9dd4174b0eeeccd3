// Parse + print throughput on real code: the files of the parser corpus
// (tests/corpus/dirs.txt, first ~16 MB in path order), lexed once up front;
// a generated file of assorted items when the corpus is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/source/lexer.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"
#include "syntax/printer.h"

namespace quorel::syntax {
namespace {

namespace fs = std::filesystem;

#ifdef QUOREL_SOURCE_DIR
const fs::path kRoot = QUOREL_SOURCE_DIR;
#else
const fs::path kRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();
#endif

constexpr size_t kBudgetBytes = 16u << 20;

// The host is held by pointer, so it stays at one address while the vector of inputs grows, and it
// lives as long as the tokens lexed from it.
struct Input {
  std::unique_ptr<hosts::source::SourceHost> host;
  tokens::TokenStream tokens;
};

struct Corpus {
  std::vector<Input> inputs;
  size_t bytes = 0;
  bool generated = false;
  std::string last_error;
};

// Text that fails to lex or parse leaves only its message in last_error, replacing the one before;
// bytes and inputs grow together, so the throughput figure covers exactly the files that are
// timed.
void add(Corpus& corpus, std::string text) {
  auto host = std::make_unique<hosts::source::SourceHost>(std::move(text));
  auto lexed = hosts::source::lex(*host);
  if (!lexed) {
    corpus.last_error = "lexer: " + lexed.error().message;
    return;
  }
  // Only files that parse count: the benchmark measures the parser's work.
  Tree tree;
  Result<Node*> parsed = parse_all(lexed.value(), tree, parse_file);
  if (!parsed) {
    corpus.last_error = parsed.error().message;
    return;
  }
  corpus.bytes += host->text().size();
  corpus.inputs.push_back(Input{std::move(host), lexed.value()});
}

// The number in each round keeps the names distinct: round 0 yields S0 and Tr0, round 3999 yields
// S3999 and Tr3999.
std::string generated_file() {
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    std::string n = std::to_string(i);
    text += "/// Item " + n + ".\n#[derive(Debug, Clone)]\npub struct S" + n +
            "<T: Clone> where T: Send { pub a: Vec<T>, b: Option<&'static str> }\n"
            "impl<T: Clone + Send> S" +
            n +
            "<T> {\n"
            "    pub fn get(&self, i: usize) -> Option<&T> { self.a.get(i) }\n"
            "    pub async fn run(&mut self, x: u32) -> Result<u32, ()> {\n"
            "        let y = match x { 0 => 1, n if n > 10 => n * 2, _ => return Err(()) };\n"
            "        for v in self.a.iter() { let _ = v.clone(); }\n"
            "        Ok(y + 1)\n    }\n}\n"
            "pub trait Tr" +
            n + ": Send { fn f(&self) -> u8 { 0 } type A; }\n";
  }
  return text;
}

// The static is filled on the first call and shared afterwards, so a caller that asks before its
// timing loop keeps reading and lexing out of the measurement.
const Corpus& corpus() {
  static const Corpus loaded = [] {
    Corpus c;
    std::vector<fs::path> files;
    // If the list cannot be opened, getline fails at once, no files are gathered and the generated
    // text is used below.
    std::ifstream dirs(kRoot / "tests" / "corpus" / "dirs.txt");
    std::string line;
    std::error_code ec;
    while (std::getline(dirs, line)) {
      if (line.empty() || line[0] == '#') continue;
      fs::path dir = line[0] == '/' ? fs::path(line) : fs::path("/usr/share/cargo/registry") / line;
      if (!fs::is_directory(dir, ec)) continue;
      for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
        if (e.is_regular_file() && e.path().extension() == ".rs") files.push_back(e.path());
      }
    }
    // Directory iteration has no specified order; sorting makes the budget below cut off at the
    // same file on each run over the same corpus.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      // Tested before a file is read, so the last one may overshoot: at 16,777,215 bytes another
      // whole file is still added. Rejected files use up none of the budget.
      if (c.bytes >= kBudgetBytes) break;
      std::ifstream in(file, std::ios::binary);
      add(c, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    if (c.inputs.empty()) {
      c.generated = true;
      add(c, generated_file());
    }
    return c;
  }();
  return loaded;
}

// Each pass parses and prints every input with a new Tree, so building and destroying the tree are
// part of the measured time, while lexing is not.
void BM_ParseAndPrint(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.inputs.empty()) {
    state.SkipWithError(("nothing parses: " + c.last_error).c_str());
    return;
  }
  state.SetLabel(c.generated ? "generated file (corpus absent)"
                             : std::to_string(c.inputs.size()) + " corpus files");
  for (auto _ : state) {
    for (const Input& input : c.inputs) {
      Tree tree;
      Result<Node*> parsed = parse_all(input.tokens, tree, parse_file);
      if (!parsed) {
        state.SkipWithError("a file stopped parsing");
        return;
      }
      tokens::TokenStream printed = print(*parsed.value());
      benchmark::DoNotOptimize(printed);
    }
  }
  // c.bytes is the size of one full pass, so 10 iterations over 3 MB of input report 30 MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_ParseAndPrint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorel::syntax
