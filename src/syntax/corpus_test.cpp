// The parser on real code: every `.rs` file of the corpus (the standard
// library and compiler sources of Debian's rust-src, and the source crates
// of tests/corpus/packages.txt, and the Rust 1.96 library and compiler of
// rust-web-src) is lexed, parsed as a file, printed, and
// compared token for token with its input.
//
// A file may fail to parse only when the compiler's own parser refuses it
// too (tests/corpus/rustc_verdicts.tsv, written by make_oracle.py), or when
// it belongs to a crate of another edition and rustc refuses it under 2021
// (names that later editions made keywords, reserved literal prefixes, 2024's
// gen blocks): the lexer and the parser follow the 2021 rules. Any other refusal, any printed token
// that differs from the input and any internal error fail the test.
//
// Environment:
//   QUOREL_CORPUS_DIRS    `:`-separated directories instead of
//                         tests/corpus/dirs.txt
//   QUOREL_CORPUS_VERDICTS  the compiler's verdicts for those directories
//                         (default tests/corpus/rustc_verdicts.tsv)
//   QUOREL_CORPUS_SAMPLE  read every Nth file only (default 1: all)
//   QUOREL_CORPUS_LOG     a file to write every failure to
//   CI=true               an absent corpus fails instead of skipping
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosts/source/lexer.h"
#include "syntax/grammar.h"
#include "syntax/layout_test_util.h"
#include "syntax/node_class.h"
#include "syntax/parse_all.h"
#include "syntax/printer.h"

namespace quorel::syntax {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpusConfig = fs::path(QUOREL_SOURCE_DIR) / "tests" / "corpus";
const fs::path kRegistry = "/usr/share/cargo/registry";

std::vector<fs::path> corpus_dirs() {
  std::vector<fs::path> dirs;
  if (const char* env = std::getenv("QUOREL_CORPUS_DIRS")) {
    std::stringstream list(env);
    std::string dir;
    while (std::getline(list, dir, ':')) {
      if (!dir.empty()) dirs.emplace_back(dir);
    }
    return dirs;
  }
  std::ifstream in(kCorpusConfig / "dirs.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    dirs.push_back(line[0] == '/' ? fs::path(line) : kRegistry / line);
  }
  return dirs;
}

struct Verdict {
  bool other_edition;  // accepted in its own edition, refused in 2021
  std::string edition;
  std::string reason;
};

std::unordered_map<std::string, Verdict> rustc_verdicts() {
  std::unordered_map<std::string, Verdict> verdicts;
  const char* env = std::getenv("QUOREL_CORPUS_VERDICTS");
  std::ifstream in(env ? fs::path(env) : kCorpusConfig / "rustc_verdicts.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream row(line);
    std::string field;
    while (std::getline(row, field, '\t')) fields.push_back(field);
    if (fields.size() < 4) continue;
    verdicts[fields[2]] = Verdict{fields[0] == "edition", fields[1], fields[3]};
  }
  return verdicts;
}

bool token_trees_equal(const tokens::TokenStream& a, const tokens::TokenStream& b);

bool token_tree_equal(const tokens::TokenTree& x, const tokens::TokenTree& y) {
  if (x.kind() != y.kind()) return false;
  switch (x.kind()) {
    case tokens::TokenKind::Ident:
      return x.text() == y.text() && x.raw() == y.raw();
    case tokens::TokenKind::Literal:
      return x.text() == y.text();
    case tokens::TokenKind::Punct:
      return x.ch() == y.ch() && x.spacing() == y.spacing();
    case tokens::TokenKind::Group:
      return x.delimiter() == y.delimiter() && token_trees_equal(x.stream(), y.stream());
  }
  return false;
}

bool token_trees_equal(const tokens::TokenStream& a, const tokens::TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!token_tree_equal(a[i], b[i])) return false;
  }
  return true;
}

size_t count_tokens(const tokens::TokenStream& s) {
  size_t n = 0;
  for (const tokens::TokenTree& t : s) n += t.is_group() ? 2 + count_tokens(t.stream()) : 1;
  return n;
}

size_t count_items(const Node& root) {
  size_t n = 0;
  std::vector<const Node*> work{&root};
  while (!work.empty()) {
    const Node* node = work.back();
    work.pop_back();
    if (is_item(node->kind)) ++n;
    for (const Element& e : node->children) {
      if (e.node()) work.push_back(e.node());
    }
  }
  return n;
}

bool corpus_required() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

std::string where(const hosts::source::SourceHost& host, const fs::path& file, tokens::Span span) {
  const hosts::source::Location& at = host.location(span);
  return file.string() + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

struct Tally {
  size_t files = 0, bytes = 0, items = 0, tokens = 0;
  size_t agreed_rejections = 0, edition_rejections = 0, beyond_rustc = 0;
  std::map<std::string, size_t> rejection_reasons;
  std::vector<std::string> failures;
};

// The rejection of a file is acceptable when rustc refuses it as well, or
// when it needs the rules of its own edition.
void reject(Tally& tally, const Verdict* verdict, const std::string& at, const std::string& why) {
  if (!verdict) {
    tally.failures.push_back(at + ": " + why);
  } else if (verdict->other_edition) {
    ++tally.edition_rejections;
    ++tally.rejection_reasons["edition " + verdict->edition + " only: " + why];
  } else {
    ++tally.agreed_rejections;
    ++tally.rejection_reasons["rustc too: " + verdict->reason];
  }
}

void check_file(const fs::path& file, const Verdict* verdict, Tally& tally) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ++tally.files;
  tally.bytes += text.size();
  hosts::source::SourceHost host(std::move(text));
  try {
    Result<tokens::TokenStream> lexed = hosts::source::lex(host);
    if (!lexed) {
      reject(tally, verdict, where(host, file, lexed.error().first),
             "lexer: " + lexed.error().message);
      return;
    }
    Tree tree;
    Result<Node*> parsed = parse_all(lexed.value(), tree, parse_file);
    if (!parsed) {
      reject(tally, verdict, where(host, file, parsed.error().first), parsed.error().message);
      return;
    }
    if (verdict && !verdict->other_edition) ++tally.beyond_rustc;
    tokens::TokenStream printed = print(*parsed.value());
    if (!token_trees_equal(printed, lexed.value())) {
      tally.failures.push_back(file.string() + ": printed tokens differ from the input");
      return;
    }
    if (std::optional<std::string> broken = verify(*parsed.value())) {
      tally.failures.push_back(file.string() + ": tree outside its layout: " + *broken);
      return;
    }
    if (std::optional<std::string> differs = check_views(*parsed.value())) {
      tally.failures.push_back(file.string() + ": " + *differs);
      return;
    }
    tally.items += count_items(*parsed.value());
    tally.tokens += count_tokens(lexed.value());
  } catch (const InternalError& e) {
    tally.failures.push_back(file.string() + ": internal error: " + e.message);
  }
}

TEST(Corpus, RoundTripsRealCode) {
  std::vector<fs::path> dirs = corpus_dirs();
  std::vector<fs::path> missing;
  std::vector<fs::path> files;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      missing.push_back(dir);
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".rs") {
        files.push_back(entry.path());
      }
    }
  }
  if (files.empty() || !missing.empty()) {
    std::cerr << "\n**************************************************************\n"
              << "*** CORPUS ABSENT: " << missing.size() << " of " << dirs.size()
              << " corpus directories missing (first: "
              << (missing.empty() ? fs::path("-") : missing.front()).string() << ").\n"
              << "*** Install them: apt-get install -y --no-install-recommends \\\n"
              << "***   $(grep -v '^#' tests/corpus/packages.txt)\n"
              << "*** and unpack rust-web-src as test.sh does.\n"
              << "**************************************************************\n";
    if (corpus_required()) FAIL() << "the parser corpus is absent (CI=true)";
    if (files.empty()) GTEST_SKIP() << "parser corpus absent";
  }
  std::sort(files.begin(), files.end());
  size_t sample = 1;
  if (const char* env = std::getenv("QUOREL_CORPUS_SAMPLE")) {
    sample = std::max<long>(1, std::atol(env));
  }

  std::unordered_map<std::string, Verdict> verdicts = rustc_verdicts();
  Tally tally;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < files.size(); i += sample) {
    auto found = verdicts.find(files[i].string());
    check_file(files[i], found == verdicts.end() ? nullptr : &found->second, tally);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::cout << "corpus: " << tally.files << " files";
  if (sample > 1) std::cout << " (every " << sample << "th of " << files.size() << ")";
  std::cout << ", " << tally.bytes / 1e6 << " MB, " << tally.items << " items, " << tally.tokens
            << " tokens in " << seconds << " s (" << tally.bytes / 1e6 / seconds
            << " MB/s lex+parse+print+compare)\n"
            << "corpus: rejected as rustc does: " << tally.agreed_rejections
            << "; needing another edition: " << tally.edition_rejections
            << "; accepted though rustc refuses: " << tally.beyond_rustc << "\n";
  for (const auto& [reason, count] : tally.rejection_reasons) {
    std::cout << "  " << count << "x " << reason << "\n";
  }
  for (size_t i = 0; i < tally.failures.size() && i < 40; ++i) {
    std::cout << "FAIL " << tally.failures[i] << "\n";
  }
  if (const char* log = std::getenv("QUOREL_CORPUS_LOG")) {
    std::ofstream out(log);
    for (const std::string& failure : tally.failures) out << failure << "\n";
  }
  EXPECT_TRUE(tally.failures.empty())
      << tally.failures.size() << " of " << tally.files << " corpus files failed (listed above)";
}

}  // namespace
}  // namespace quorel::syntax
