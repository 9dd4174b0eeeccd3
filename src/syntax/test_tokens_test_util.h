// Test-only helpers for the grammar tests: tokens from text as the compiler
// hands them to a proc macro, with `«...»` for the invisible groups that
// macro_rules fragments arrive in; and a runner that applies one grammar
// function to a text and reports the tree, the error, the unread rest, and
// whether printing the tree gives the tokens back.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/dump.h"
#include "syntax/grammar.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "tokens/token.h"
#include "tokens/token_text.h"

namespace quorel::syntax::testing {

// A small tokenizer for test inputs. Texts are views of the source, which
// must outlive the tokens; each token's span is Span::input(byte offset).
// Punctuation is joint when another punctuation character follows at once,
// lifetimes are a joint `'` and an identifier, `-1` is `-` and `1`.
class TestLexer {
 public:
  explicit TestLexer(std::string_view source) : s_(source) {}

  tokens::TokenStream lex() {
    tokens::TokenStream out = stream("");
    if (i_ < s_.size()) throw std::runtime_error("unbalanced close");
    return out;
  }

 private:
  static bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_punct(char c) {
    return std::string_view("~!@#$%^&*-=+|;:,.<>/?'").find(c) != std::string_view::npos;
  }

  tokens::Span here(size_t at) const { return tokens::Span::input(static_cast<uint32_t>(at)); }
  bool at(std::string_view text) const { return s_.substr(i_, text.size()) == text; }

  void skip_space() {
    for (;;) {
      while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t')) ++i_;
      if (!at("//")) return;
      while (i_ < s_.size() && s_[i_] != '\n') ++i_;
    }
  }

  // The trees up to `close` ("" at the top level).
  tokens::TokenStream stream(std::string_view close) {
    std::vector<tokens::TokenTree> trees;
    for (;;) {
      skip_space();
      if (i_ >= s_.size()) {
        if (!close.empty()) throw std::runtime_error("unclosed group");
        break;
      }
      if (!close.empty() && at(close)) break;
      if (at(")") || at("]") || at("}") || at("»")) {
        if (close.empty()) break;
        throw std::runtime_error("mismatched close");
      }
      trees.push_back(tree());
    }
    return tokens::TokenStream(std::move(trees));
  }

  tokens::TokenTree group(tokens::Delimiter d, size_t open_len, std::string_view close) {
    size_t start = i_;
    i_ += open_len;
    tokens::TokenStream inner = stream(close);
    size_t end = i_;
    i_ += close.size();
    return tokens::TokenTree::group(d, std::move(inner), here(start), here(end), here(start));
  }

  void skip_quoted(char quote) {
    ++i_;
    while (i_ < s_.size() && s_[i_] != quote) i_ += s_[i_] == '\\' ? 2 : 1;
    if (i_ >= s_.size()) throw std::runtime_error("unterminated literal");
    ++i_;
  }

  tokens::TokenTree literal_from(size_t start) {
    while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;  // suffix
    return tokens::TokenTree::literal(s_.substr(start, i_ - start), here(start));
  }

  tokens::TokenTree tree() {
    size_t start = i_;
    char c = s_[i_];
    if (c == '(') return group(tokens::Delimiter::Parenthesis, 1, ")");
    if (c == '[') return group(tokens::Delimiter::Bracket, 1, "]");
    if (c == '{') return group(tokens::Delimiter::Brace, 1, "}");
    if (at("«")) return group(tokens::Delimiter::None, std::string_view("«").size(), "»");
    if (c == '"') {
      skip_quoted('"');
      return literal_from(start);
    }
    if ((c == 'b' || c == 'c') && i_ + 1 < s_.size() && (s_[i_ + 1] == '"' || s_[i_ + 1] == '\'')) {
      ++i_;
      skip_quoted(s_[i_]);
      return literal_from(start);
    }
    if (at("r\"") || at("r#\"") || at("br\"") || at("br#")) {
      i_ += s_[i_] == 'b' ? 2 : 1;
      size_t hashes = 0;
      while (s_[i_] == '#') ++hashes, ++i_;
      std::string close = "\"" + std::string(hashes, '#');
      size_t end = s_.find(close, i_ + 1);
      if (end == std::string_view::npos) throw std::runtime_error("unterminated raw string");
      i_ = end + close.size();
      return literal_from(start);
    }
    if (at("r#") && i_ + 2 < s_.size() && is_ident_start(s_[i_ + 2])) {
      i_ += 2;
      size_t name = i_;
      while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;
      return tokens::TokenTree::ident(s_.substr(name, i_ - name), here(start), true);
    }
    if (is_ident_start(c)) {
      while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;
      return tokens::TokenTree::ident(s_.substr(start, i_ - start), here(start));
    }
    if (is_digit(c)) {
      while (i_ < s_.size() && is_ident_char(s_[i_])) ++i_;
      // A fraction only when a digit follows the dot (`1..2` is a range).
      if (i_ + 1 < s_.size() && s_[i_] == '.' && is_digit(s_[i_ + 1])) ++i_;
      return literal_from(start);
    }
    if (c == '\'') {
      // 'x' or '\n' is a character; 'name is a lifetime.
      if (i_ + 2 < s_.size() && (s_[i_ + 1] == '\\' || s_[i_ + 2] == '\'')) {
        skip_quoted('\'');
        return literal_from(start);
      }
      ++i_;
      return tokens::TokenTree::punct('\'', tokens::Spacing::Joint, here(start));
    }
    if (is_punct(c)) {
      ++i_;
      bool joint = i_ < s_.size() && is_punct(s_[i_]) && s_[i_] != '\'';
      return tokens::TokenTree::punct(c, joint ? tokens::Spacing::Joint : tokens::Spacing::Alone,
                                      here(start));
    }
    throw std::runtime_error(std::string("unexpected character: ") + c);
  }

  std::string_view s_;
  size_t i_ = 0;
};

// `«...»` is an invisible group (what a `$t:ty` of macro_rules arrives as).
inline tokens::TokenStream lex(std::string_view source) {
  return TestLexer(source).lex();
}

// The tokens with their spacing and delimiters, for exact comparisons:
// joint punctuation is followed by `~`.
inline std::string exact_tokens(const tokens::TokenStream& stream) {
  std::string out;
  for (const tokens::TokenTree& t : stream) {
    if (!out.empty()) out += ' ';
    if (t.is_group()) {
      static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
      static constexpr const char* kClose[] = {")", "}", "]", "»"};
      auto d = static_cast<size_t>(t.delimiter());
      out += kOpen[d] + exact_tokens(t.stream()) + kClose[d];
      continue;
    }
    tokens::append_leaf_text(t, out);
    if (t.is_punct() && t.joint()) out += '~';
  }
  return out;
}

struct Outcome {
  std::string tree;         // syntax::dump of the result, empty on error
  std::string error;        // the parser's message, empty on success
  std::string rest;         // tokens left unread after the construct
  bool round_trip = false;  // printing the result gives the tokens it read
};

// Expects a read without error that left `rest` unread and prints back as the
// tokens it read.
inline void expect_clean_read(const Outcome& out, const std::string& rest = "") {
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.rest, rest);
  EXPECT_TRUE(out.round_trip);
}

// Runs `read` over `source` and reports what it made of it.
inline Outcome parse_text(std::string_view source, const std::function<Node*(Parser&)>& read) {
  tokens::TokenStream input = lex(source);
  Tree tree;
  Parser p(input, tree);
  Outcome out;
  Node* node = read(p);
  if (!node) {
    out.error = p.failed() ? p.error().message : "(null without error)";
    return out;
  }
  out.tree = dump(*node);
  tokens::TokenStreamBuilder rest;
  while (!p.at_end()) rest.push(p.bump(nullptr));
  out.rest = dump_tokens(rest.finish());
  // The read part is the input without the rest: compare on the token text.
  std::string printed = exact_tokens(print(*node));
  std::string whole = exact_tokens(input);
  out.round_trip =
      printed.empty() || (whole.compare(0, printed.size(), printed) == 0 &&
                          (printed.size() == whole.size() || whole[printed.size()] == ' '));
  return out;
}

// The grammar entry points the tables name.
enum class Entry {
  Type,
  TypeNoBounds,
  TypePath,
  ExprPath,
  PlainPath,
  GenericParams,
  Where,
  Bounds,
  Pattern,
  PatternNoTopAlt,
  Visibility,
  OuterAttrs,
  InnerAttrs,
};

inline Node* read_entry(Parser& p, Entry entry) {
  auto attrs = [&](bool inner) -> Node* {
    Node* holder = p.make(NodeKind::Verbatim);
    return (inner ? parse_inner_attrs(p, holder) : parse_outer_attrs(p, holder)) ? holder : nullptr;
  };
  switch (entry) {
    case Entry::Type:
      return parse_type(p);
    case Entry::TypeNoBounds:
      return parse_type_no_bounds(p);
    case Entry::TypePath:
      return parse_path(p, PathStyle::Type);
    case Entry::ExprPath:
      return parse_path(p, PathStyle::Expression);
    case Entry::PlainPath:
      return parse_path(p, PathStyle::Plain);
    case Entry::GenericParams:
      return parse_generic_params(p);
    case Entry::Where:
      return parse_where_clause(p);
    case Entry::Bounds:
      return parse_bounds(p);
    case Entry::Pattern:
      return parse_pattern(p);
    case Entry::PatternNoTopAlt:
      return parse_pattern_no_top_alt(p);
    case Entry::Visibility:
      return parse_visibility(p);
    case Entry::OuterAttrs:
      return attrs(false);
    case Entry::InnerAttrs:
      return attrs(true);
  }
  return nullptr;
}

inline Outcome parse_text(std::string_view source, Entry entry) {
  return parse_text(source, [entry](Parser& p) { return read_entry(p, entry); });
}

// A source that `entry` must refuse with `message`.
struct ErrorCase {
  Entry entry;
  const char* source;
  const char* message;
};

inline void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(parse_text(c.source, c.entry).error, c.message);
  }
}

// The stack the compiler and rust-analyzer give a macro.
inline constexpr size_t kMacroStack = size_t{8} << 20;

// Runs `body` on a thread whose stack is `bytes` long and returns how much of
// the stack it touched (the stack is painted before and inspected after).
inline size_t run_on_stack(size_t bytes, const std::function<void()>& body, bool paint = true) {
  std::unique_ptr<unsigned char[]> stack(new unsigned char[bytes]);
  if (paint) std::memset(stack.get(), 0xA5, bytes);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack.get(), bytes);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) != 0) {
    throw std::runtime_error("no thread");
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (!paint) return 0;
  size_t untouched = 0;
  while (untouched < bytes && stack[untouched] == 0xA5) ++untouched;
  return bytes - untouched;
}

// The error of reading `input` with `entry` on a thread with a macro's stack.
inline std::string error_on_macro_stack(const tokens::TokenStream& input, Entry entry) {
  std::string error;
  run_on_stack(
      kMacroStack,
      [&] {
        Tree tree;
        Parser p(input, tree);
        if (!read_entry(p, entry)) error = p.failed() ? p.error().message : "(null without error)";
      },
      false);
  return error;
}

// `depth` groups of `delimiter` around `inner`, built from the inside out
// (the test lexer would recurse as deep).
inline tokens::TokenStream nest_groups(tokens::Delimiter delimiter, size_t depth,
                                       tokens::TokenStream inner) {
  for (size_t i = 0; i < depth; ++i) {
    inner = tokens::TokenStream(
        std::vector{tokens::TokenTree::group(delimiter, inner, tokens::Span::call_site())});
  }
  return inner;
}

}  // namespace quorel::syntax::testing
