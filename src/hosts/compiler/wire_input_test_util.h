// Test and benchmark support: input buffers written the way the shim writes
// them, one span-table entry per span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hosts/compiler/wire.h"
#include "tokens/token.h"

namespace quorel::hosts::compiler {

// Writes an input buffer: streams whole, or piece by piece for callers that
// shape the trees themselves (invisible groups around some of them, say).
class WireInputWriter {
 public:
  WireInputWriter() {
    u32(kWireMagic);
    u32(0);  // the span count, known at the end
  }

  // A stream's tree count, then its trees.
  void stream(const tokens::TokenStream& stream) {
    count(stream.size());
    for (const tokens::TokenTree& t : stream) tree(t);
  }

  // The tree count of a stream whose trees the caller writes next.
  void count(size_t trees) { u32(uint32_t(trees)); }

  // One tree; a group with its whole stream.
  void tree(const tokens::TokenTree& t) {
    if (t.is_group()) {
      group(t.delimiter());
      stream(t.stream());
    } else {
      leaf(t);
    }
  }

  // An identifier, punctuation or literal.
  void leaf(const tokens::TokenTree& t) {
    switch (t.kind()) {
      case tokens::TokenKind::Ident:
        u8(kWireIdent), span(), u8(t.raw() ? 1 : 0), text(t.text());
        break;
      case tokens::TokenKind::Punct:
        u8(kWirePunct), span(), u8(uint8_t(t.ch())), u8(t.joint() ? 1 : 0);
        break;
      case tokens::TokenKind::Literal:
        u8(kWireLiteral), span(), text(t.text());
        break;
      case tokens::TokenKind::Group:
        break;
    }
  }

  // A plain identifier.
  void ident(std::string_view name) { u8(kWireIdent), span(), u8(0), text(name); }

  // A group's header; its stream (count, then trees) comes next.
  void group(tokens::Delimiter delimiter) {
    u8(kWireGroup), u8(uint8_t(delimiter)), span(), span(), span();
  }

  std::vector<uint8_t> finish() {
    for (int i = 0; i < 4; ++i) buffer_[4 + i] = uint8_t(spans_ >> (8 * i));
    return std::move(buffer_);
  }

 private:
  void u8(uint8_t v) { buffer_.push_back(v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) buffer_.push_back(uint8_t(v >> (8 * i)));
  }
  void span() { u32(spans_++); }
  void text(std::string_view text) {
    u32(uint32_t(text.size()));
    buffer_.insert(buffer_.end(), text.begin(), text.end());
  }

  std::vector<uint8_t> buffer_;
  uint32_t spans_ = 0;
};

inline std::vector<uint8_t> wire_input(const tokens::TokenStream& args,
                                       const tokens::TokenStream& item) {
  WireInputWriter writer;
  writer.stream(args);
  writer.stream(item);
  return writer.finish();
}

}  // namespace quorel::hosts::compiler
