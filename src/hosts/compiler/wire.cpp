#include "hosts/compiler/wire.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "tokens/token_text.h"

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

// A table, since every punctuation mark of the input is checked.
struct PunctChars {
  bool is[256] = {};
  constexpr PunctChars() {
    for (char c : tokens::kPunctChars) is[static_cast<uint8_t>(c)] = true;
    is[static_cast<uint8_t>('\'')] = true;  // a lifetime's first half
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
          case kWireIdent:  // span, raw flag, text
            ok = in.skip(5) && in.skip_bytes();
            break;
          case kWirePunct:  // span, character, spacing
            ok = in.skip(6);
            break;
          case kWireLiteral:  // span, text
            ok = in.skip(4) && in.skip_bytes();
            break;
          case kWireGroup:  // delimiter, three spans, then the count below
            ++counts.groups;
            ok = in.skip(13);
            break;
          default:
            break;
        }
        if (!ok) return counts;
        if (tag != kWireGroup) continue;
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
      if (tag == kWireGroup) {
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
      case kWireIdent: {
        uint8_t raw;
        std::string_view text;
        if (!span(at)) return false;
        if (!in_.u8(raw) || raw > 1) return fail(malformed("bad identifier"));
        if (!in_.bytes(text) || text.empty()) return fail(malformed("bad identifier"));
        out = TokenTree::ident(text, at, raw == 1);
        return true;
      }
      case kWirePunct: {
        uint8_t ch, joint;
        if (!span(at)) return false;
        if (!in_.u8(ch) || !is_punct_char(ch)) return fail(malformed("bad punctuation"));
        if (!in_.u8(joint) || joint > 1) return fail(malformed("bad punctuation"));
        out = TokenTree::punct(static_cast<char>(ch), joint ? Spacing::Joint : Spacing::Alone, at);
        return true;
      }
      case kWireLiteral: {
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
    uint8_t delimiter = 0;
    Span open, close, whole;
    if (!in_.u8(delimiter) || delimiter > static_cast<uint8_t>(Delimiter::None)) {
      return fail(malformed("bad delimiter"));
    }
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

}  // namespace

syntax::Result<DecodedInput> decode_input(std::string_view buffer) {
  return Decoder(buffer).run();
}

}  // namespace quorel::hosts::compiler
