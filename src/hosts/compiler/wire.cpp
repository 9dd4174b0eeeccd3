#include "hosts/compiler/wire.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace quorel::hosts::compiler {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

// The smallest encoded tree (a punctuation mark); bounds how many trees a
// count can honestly announce, so that a forged count cannot make us reserve
// gigabytes.
constexpr size_t kMinTreeBytes = 1 + 4 + 1 + 1;

enum Tag : uint8_t { kIdent = 0, kPunct = 1, kLiteral = 2, kGroup = 3, kReuse = 4 };

// A table, since every punctuation mark of the input is checked.
struct PunctChars {
  bool is[256] = {};
  constexpr PunctChars() {
    for (const char* c = "=<>!~+-*/%^&|@.,;:#$?'"; *c != 0; ++c)
      is[static_cast<uint8_t>(*c)] = true;
  }
};
constexpr PunctChars kPunctChars;

bool is_punct_char(uint8_t c) {
  return kPunctChars.is[c];
}

// Reads the shim's buffer front to back; every read reports whether the
// buffer still held what was asked for.
class Reader {
 public:
  explicit Reader(std::string_view buffer) : data_(buffer) {}

  size_t remaining() const { return data_.size() - pos_; }

  bool u8(uint8_t& out) {
    if (remaining() < 1) return false;
    out = static_cast<uint8_t>(data_[pos_++]);
    return true;
  }

  bool u32(uint32_t& out) {
    if (remaining() < 4) return false;
    // Written out, so that the compiler makes it one load.
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    pos_ += 4;
    return true;
  }

  bool skip(size_t count) {
    if (remaining() < count) return false;
    pos_ += count;
    return true;
  }

  // Skips a u32 length and that many bytes.
  bool skip_bytes() {
    uint32_t len;
    return u32(len) && skip(len);
  }

  bool bytes(std::string_view& out) {
    uint32_t len;
    if (!u32(len) || remaining() < len) return false;
    out = data_.substr(pos_, len);
    pos_ += len;
    return true;
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Counts the trees and groups of a buffer, so that the decoder can claim
// their storage at once. It checks only what it needs to follow the buffer,
// and stops where it cannot; the decoder, which checks at least as much,
// then fails no later.
struct TreeCounts {
  size_t trees = 0;
  size_t groups = 0;
};

TreeCounts count_trees(std::string_view buffer) {
  Reader in(buffer);
  TreeCounts counts;
  if (!in.skip(8)) return counts;  // the header
  for (int stream = 0; stream < 2; ++stream) {
    size_t pending = 0;
    do {
      if (pending > 0) {
        --pending;
        uint8_t tag;
        if (!in.u8(tag)) return counts;
        bool ok = false;
        switch (tag) {
          case kIdent:  // span, raw flag, text
            ok = in.skip(5) && in.skip_bytes();
            break;
          case kPunct:  // span, character, spacing
            ok = in.skip(6);
            break;
          case kLiteral:  // span, text
            ok = in.skip(4) && in.skip_bytes();
            break;
          case kGroup:  // delimiter, three spans, then the count below
            ++counts.groups;
            ok = in.skip(13);
            break;
          default:
            break;
        }
        if (!ok) return counts;
        if (tag != kGroup) continue;
      }
      uint32_t count;
      if (!in.u32(count) || pending + count > in.remaining() / kMinTreeBytes) return counts;
      counts.trees += count;
      pending += count;
    } while (pending > 0);
  }
  return counts;
}

class Decoder {
 public:
  explicit Decoder(std::string_view buffer) : in_(buffer) {
    const TreeCounts counts = count_trees(buffer);
    store_ = tokens::TokenStore(counts.trees, counts.groups);
  }

  syntax::Result<DecodedInput> run() {
    uint32_t magic;
    TokenStream args, item;
    if (!in_.u32(magic) || magic != kWireMagic) return malformed("bad magic number");
    if (!in_.u32(span_count_)) return malformed("truncated header");
    if (!stream(args)) return std::move(*error_);
    if (!stream(item)) return std::move(*error_);
    if (in_.remaining() != 0) return malformed("trailing bytes");
    return DecodedInput(std::move(store_), std::move(args), std::move(item), span_count_);
  }

 private:
  // One stream being filled: the place of its next tree, and how many are
  // still to come.
  struct Level {
    TokenTree* next;
    uint32_t remaining;
  };

  syntax::Error malformed(const char* what) {
    return syntax::Error::at(std::string("quorel: malformed token buffer: ") + what,
                             Span::call_site());
  }

  bool fail(syntax::Error error) {
    error_ = std::move(error);
    return false;
  }

  bool span(Span& out) {
    uint32_t index;
    if (!in_.u32(index)) return fail(malformed("truncated span"));
    if (index >= span_count_) return fail(malformed("span index out of range"));
    out = Span::input(index);
    return true;
  }

  // Reads a stream's tree count and claims the places of its trees. Every
  // tree announced and not yet read takes at least kMinTreeBytes, which
  // bounds what a forged count can make us claim.
  bool count(uint32_t& out, TokenTree*& places) {
    if (!in_.u32(out)) return fail(malformed("truncated tree count"));
    if (pending_ + out > in_.remaining() / kMinTreeBytes) {
      return fail(malformed("tree count too large"));
    }
    pending_ += out;
    places = store_.claim(out);
    // The counting pass saw the same counts; running out is a defect.
    if (places == nullptr && out != 0) return fail(malformed("tree count too large"));
    return true;
  }

  // Reads one stream, groups included, with an explicit stack so that deep
  // nesting costs heap, not native stack. A group's trees go to places
  // claimed when its header is read, so that they are consecutive.
  bool stream(TokenStream& out) {
    uint32_t size;
    TokenTree* places;
    if (!count(size, places)) return false;
    out = store_.stream(places, size);
    stack_.clear();
    stack_.push_back(Level{places, size});
    while (!stack_.empty()) {
      Level& top = stack_.back();
      if (top.remaining == 0) {
        stack_.pop_back();
        continue;
      }
      --top.remaining;
      --pending_;
      TokenTree* place = top.next++;
      const uint32_t origin = next_origin_++;
      uint8_t tag;
      if (!in_.u8(tag)) return fail(malformed("truncated tree"));
      // `top` may dangle once a group's level is pushed.
      if (tag == kGroup) {
        if (!group(place, origin)) return false;
        continue;
      }
      TokenTree tree;
      if (!leaf(tag, tree)) return false;
      tree.set_origin(origin);
      store_.put_leaf(place, tree);
    }
    return true;
  }

  bool leaf(uint8_t tag, TokenTree& out) {
    Span at;
    switch (tag) {
      case kIdent: {
        uint8_t raw;
        std::string_view text;
        if (!span(at)) return false;
        if (!in_.u8(raw) || raw > 1) return fail(malformed("bad identifier"));
        if (!in_.bytes(text) || text.empty()) return fail(malformed("bad identifier"));
        out = TokenTree::ident(text, at, raw == 1);
        return true;
      }
      case kPunct: {
        uint8_t ch, joint;
        if (!span(at)) return false;
        if (!in_.u8(ch) || !is_punct_char(ch)) return fail(malformed("bad punctuation"));
        if (!in_.u8(joint) || joint > 1) return fail(malformed("bad punctuation"));
        out = TokenTree::punct(static_cast<char>(ch), joint ? Spacing::Joint : Spacing::Alone, at);
        return true;
      }
      case kLiteral: {
        std::string_view text;
        if (!span(at)) return false;
        if (!in_.bytes(text) || text.empty()) return fail(malformed("bad literal"));
        out = TokenTree::literal(text, at);
        return true;
      }
      default:
        return fail(malformed("unknown tree tag"));
    }
  }

  bool group(TokenTree* place, uint32_t origin) {
    uint8_t delimiter;
    Span open, close, whole;
    if (!in_.u8(delimiter) || delimiter > 3) return fail(malformed("bad delimiter"));
    if (!span(open) || !span(close) || !span(whole)) return false;
    // The outermost level is the stream itself, so the stack's size is the
    // depth this group would have.
    if (stack_.size() > size_t(kMaxGroupDepth)) {
      return fail(syntax::Error::at("nesting too deep", open));
    }
    uint32_t size;
    TokenTree* places;
    if (!count(size, places)) return false;
    if (!store_.put_group(place, static_cast<Delimiter>(delimiter), open, close, whole, places,
                          size, origin)) {
      return fail(malformed("too many groups"));  // the counting pass saw them all
    }
    stack_.push_back(Level{places, size});
    return true;
  }

  Reader in_;
  tokens::TokenStore store_;
  uint32_t span_count_ = 0;
  uint32_t next_origin_ = 0;
  // Trees announced by the counts read so far and not yet begun.
  size_t pending_ = 0;
  std::vector<Level> stack_;
  std::optional<syntax::Error> error_;
};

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

}  // namespace

syntax::Result<DecodedInput> decode_input(std::string_view buffer) {
  return Decoder(buffer).run();
}

namespace {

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
      out_.push_back(kText);
      put_text(text_);
    } else {
      out_.push_back(kTextAgain);
      put_u32(it->second);
    }
  }

 private:
  static constexpr uint8_t kText = 5;
  static constexpr uint8_t kTextAgain = 6;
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
      put_u8(out, kIdent);
      put_span(out, tree.span());
      put_u8(out, tree.raw() ? 1 : 0);
      put_text(out, tree.text());
      break;
    case tokens::TokenKind::Punct:
      put_u8(out, kPunct);
      put_span(out, tree.span());
      put_u8(out, static_cast<uint8_t>(tree.ch()));
      put_u8(out, tree.joint() ? 1 : 0);
      break;
    case tokens::TokenKind::Literal:
      put_u8(out, kLiteral);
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
      put_u8(out, kReuse);
      put_u32(out, tree.origin());
      continue;
    }
    if (!tree.is_group()) {
      put_tree(tree, out);
      continue;
    }
    put_u8(out, kGroup);
    put_u8(out, static_cast<uint8_t>(tree.delimiter()));
    put_span(out, tree.span());
    // `top` may dangle once the stack grows; it is not used again.
    open(tree.stream());
  }
}

}  // namespace quorel::hosts::compiler
