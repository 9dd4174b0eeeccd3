// Test and benchmark support: input buffers written the way the shim writes
// them, one span-table entry per span.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "hosts/compiler/wire.h"
#include "tokens/token.h"

namespace quorel::hosts::compiler {

class WireInputWriter {
 public:
  WireInputWriter() {
    u32(kWireMagic);
    u32(0);  // the span count, known at the end
  }

  void stream(const tokens::TokenStream& stream) {
    u32(uint32_t(stream.size()));
    for (const tokens::TokenTree& t : stream) tree(t);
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

  void tree(const tokens::TokenTree& t) {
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
        u8(kWireGroup), u8(uint8_t(t.delimiter())), span(), span(), span();
        stream(t.stream());
        break;
    }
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
