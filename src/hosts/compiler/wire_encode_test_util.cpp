// The reference encoder of the core's answer: a printed token stream to the
// output format of wire.h. The compiler host writes that format directly
// (wire_writer.h); this encoder is what the tests and fuzzers check it
// against, so it is built with them, never into the macro.
#include "hosts/compiler/wire_encode_test_util.h"

#include "hosts/compiler/wire.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace quorel::hosts::compiler {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

void put_u8(std::vector<uint8_t>& out, uint8_t v) {
  out.push_back(v);
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_span(std::vector<uint8_t>& out, Span span) {
  put_u32(out, span.location);
  put_u32(out, span.hygiene);
}

void put_text(std::vector<uint8_t>& out, std::string_view text) {
  put_u32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Runs of new trees that all carry the call-site span go out as source text,
// which the shim turns into tokens with one `TokenStream::from_str` per
// distinct text and a cheap clone per use, instead of building every token
// through the compiler's bridge. The text must lex back into exactly the
// same trees: every token is followed by a space except a joint punctuation
// mark, which is followed by the punctuation it joins (or, for `'`, by the
// lifetime's name).
class RunWriter {
 public:
  // Fewer tokens than this are cheaper to build one by one.
  static constexpr size_t kMinTokens = 3;

  explicit RunWriter(std::vector<uint8_t>& out) : out_(out) {}

  // How many tokens `tree`, followed at its level by `next` (null at the
  // end), brings into a run; 0 when it cannot be part of one.
  size_t tokens(const TokenTree& tree, const TokenTree* next) {
    if (tree.origin() != tokens::kNoOrigin || !tree.span().is_call_site()) return 0;
    switch (tree.kind()) {
      case tokens::TokenKind::Ident:
        return !tree.text().empty() && tree.text()[0] != '$' ? 1 : 0;
      case tokens::TokenKind::Literal:
        return !tree.text().empty() && tree.text()[0] != '-' ? 1 : 0;
      case tokens::TokenKind::Punct: {
        const char ch = tree.ch();
        if (ch == '/' || ch == '$') return 0;
        if (ch == '\'') {
          return tree.joint() && next != nullptr && next->is_ident() && !next->raw() ? 1 : 0;
        }
        return !tree.joint() || (next != nullptr && next->is_punct() && next->ch() != '\'') ? 1 : 0;
      }
      case tokens::TokenKind::Group:
        return group_tokens(tree);
    }
    return 0;
  }

  // Writes trees [begin, end) of one level as one run.
  void write(const TokenTree* begin, const TokenTree* end) {
    text_.clear();
    for (const TokenTree* t = begin; t != end; ++t) print(*t);
    auto [it, fresh] = texts_.try_emplace(text_, uint32_t(texts_.size()));
    if (fresh) {
      out_.push_back(kWireText);
      put_text(text_);
    } else {
      out_.push_back(kWireTextAgain);
      put_u32(it->second);
    }
  }

 private:
  // Generated groups are shallow; deeper ones are simply written in full.
  static constexpr int kMaxDepth = 32;

  size_t group_tokens(const TokenTree& group) {
    if (group.delimiter() == Delimiter::None || depth_ >= kMaxDepth) return 0;
    auto known = groups_.find(&group);
    if (known != groups_.end()) return known->second;
    ++depth_;
    size_t total = 2;
    const TokenStream& stream = group.stream();
    for (const TokenTree* t = stream.begin(); t != stream.end(); ++t) {
      const size_t n = tokens(*t, t + 1 != stream.end() ? t + 1 : nullptr);
      if (n == 0) {
        total = 0;
        break;
      }
      total += n;
    }
    --depth_;
    groups_.emplace(&group, total);
    return total;
  }

  void print(const TokenTree& tree) {
    switch (tree.kind()) {
      case tokens::TokenKind::Ident:
        if (tree.raw()) text_ += "r#";
        text_ += tree.text();
        text_ += ' ';
        break;
      case tokens::TokenKind::Literal:
        text_ += tree.text();
        text_ += ' ';
        break;
      case tokens::TokenKind::Punct:
        text_ += tree.ch();
        if (!tree.joint()) text_ += ' ';
        break;
      case tokens::TokenKind::Group: {
        static constexpr char kOpen[] = "({[";
        static constexpr char kClose[] = ")}]";
        const int d = static_cast<int>(tree.delimiter());
        text_ += kOpen[d];
        for (const TokenTree& t : tree.stream()) print(t);
        text_ += kClose[d];
        text_ += ' ';
        break;
      }
    }
  }

  void put_u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void put_text(std::string_view text) {
    put_u32(static_cast<uint32_t>(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  }

  std::vector<uint8_t>& out_;
  std::string text_;
  std::unordered_map<std::string, uint32_t> texts_;
  // Token counts of the groups seen, 0 for those that cannot be in a run.
  std::unordered_map<const TokenTree*, size_t> groups_;
  int depth_ = 0;
};

void put_tree(const TokenTree& tree, std::vector<uint8_t>& out) {
  switch (tree.kind()) {
    case tokens::TokenKind::Ident:
      put_u8(out, kWireIdent);
      put_span(out, tree.span());
      put_u8(out, tree.raw() ? 1 : 0);
      put_text(out, tree.text());
      break;
    case tokens::TokenKind::Punct:
      put_u8(out, kWirePunct);
      put_span(out, tree.span());
      put_u8(out, static_cast<uint8_t>(tree.ch()));
      put_u8(out, tree.joint() ? 1 : 0);
      break;
    case tokens::TokenKind::Literal:
      put_u8(out, kWireLiteral);
      put_span(out, tree.span());
      put_text(out, tree.text());
      break;
    case tokens::TokenKind::Group:
      break;  // written by the caller, which walks into it
  }
}

}  // namespace

void encode_output(const TokenStream& stream, std::vector<uint8_t>& out) {
  // One level being written: its trees, and where its tree count goes (the
  // count of wire entries, known once the level is done: a run of several
  // trees is one entry).
  struct Level {
    const TokenTree* next;
    const TokenTree* end;
    size_t count_at;
    uint32_t entries;
  };
  RunWriter runs(out);
  std::vector<Level> stack;
  auto open = [&](const TokenStream& s) {
    stack.push_back({s.begin(), s.end(), out.size(), 0});
    put_u32(out, 0);
  };
  open(stream);
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.end) {
      for (int i = 0; i < 4; ++i)
        out[top.count_at + i] = static_cast<uint8_t>(top.entries >> (8 * i));
      stack.pop_back();
      continue;
    }
    ++top.entries;
    // The longest run from here.
    const TokenTree* run_end = top.next;
    size_t tokens = 0;
    while (run_end != top.end) {
      const size_t n = runs.tokens(*run_end, run_end + 1 != top.end ? run_end + 1 : nullptr);
      if (n == 0) break;
      tokens += n;
      ++run_end;
    }
    // A joint mark needs its partner in the same text.
    while (run_end != top.next && run_end[-1].is_punct() && run_end[-1].joint()) {
      --run_end;
      --tokens;
    }
    if (tokens >= RunWriter::kMinTokens) {
      runs.write(top.next, run_end);
      top.next = run_end;
      continue;
    }
    const TokenTree& tree = *top.next++;
    // An input tree that survived untouched goes back as the compiler's own
    // token, keeping everything about it that the wire does not carry.
    if (tree.origin() != tokens::kNoOrigin) {
      put_u8(out, kWireReuse);
      put_u32(out, tree.origin());
      continue;
    }
    if (!tree.is_group()) {
      put_tree(tree, out);
      continue;
    }
    put_u8(out, kWireGroup);
    put_u8(out, static_cast<uint8_t>(tree.delimiter()));
    put_span(out, tree.span());
    // `top` may dangle once the stack grows; it is not used again.
    open(tree.stream());
  }
}

}  // namespace quorel::hosts::compiler
