// The compiler host's wire format: one flat, tagged, little-endian buffer
// each way between the Rust shim and the core. The numbers (tags, statuses,
// delimiters, the magic word and the two fixed spans) are in
// wire_format.def, which the shim reads too.
//
// Into the core (written by the shim, read by decode_input):
//   u32 Magic, u32 span_count
//   stream args, stream item
//   stream  := u32 tree_count, tree*
//   tree    := u8 tag, then
//     Ident   : u32 span, u8 raw, u32 len, bytes
//     Punct   : u32 span, u8 char, u8 joint
//     Literal : u32 span, u32 len, bytes
//     Group   : u8 delimiter, u32 open, u32 close, u32 whole, stream
// Span values index the shim's span table (< span_count). Trees are numbered
// in the order they are written, from 0, over both streams; that number is
// the tree's origin.
//
// Out of the core (written by the compiler host's writer, wire_writer.h, as
// the expansion is printed; read by the shim):
//   u8 status: Tokens, then a stream; InternalError, then u32 len, message
//              bytes; OutOfMemory, nothing more (the shim reports it)
//   stream  := u32 entry_count, tree*  (a text entry may stand for several trees)
//   tree    := u8 tag, then
//     Ident     : span, u8 raw, u32 len, bytes
//     Punct     : span, u8 char, u8 joint
//     Literal   : span, u32 len, bytes
//     Group     : u8 delimiter, span (the whole group), stream
//     Reuse     : u32 origin  (the input tree unchanged, a group with all of its content)
//     Text      : u32 len, bytes  (source text of one or more trees, all at the call
//                 site, that lex back into exactly those trees; the texts of an
//                 output are numbered from 0 in the order they first appear)
//     TextAgain : u32 number  (that text once more)
//   span    := u32 location, u32 hygiene (tokens::Span: CallSite, MixedSite,
//              else a span-table index)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/error.h"
#include "tokens/token.h"
#include "tokens/token_store.h"

namespace quorel::hosts::compiler {

// The numbers of the format, from wire_format.def: kWireIdent...,
// kWireStatusTokens..., kWireMagic, kWireCallSite, kWireMixedSite.
enum WireTag : uint8_t {
#define QUOREL_WIRE_TAG(name, value) kWire##name = value,
#include "hosts/compiler/wire_format.def"
};
enum WireStatus : uint8_t {
#define QUOREL_WIRE_STATUS(name, value) kWireStatus##name = value,
#include "hosts/compiler/wire_format.def"
};
#define QUOREL_WIRE_DELIMITER(name, value)                                       \
  static_assert(static_cast<uint8_t>(tokens::Delimiter::name) == uint8_t{value}, \
                "a delimiter goes on the wire as its tokens::Delimiter value");
#define QUOREL_WIRE_WORD(name, value) inline constexpr uint32_t kWire##name = value;
#include "hosts/compiler/wire_format.def"
// Spans go on the wire as they are.
static_assert(kWireCallSite == tokens::Span::kCallSite &&
              kWireMixedSite == tokens::Span::kMixedSite);

// Groups nested deeper than this are refused when decoding (and lexing).
// Token trees are freed and searched recursively, so their depth needs a
// bound of its own; the parser's stack budget refuses syntax nested this
// deep on its own, so this bounds only the tokens it does not read, such as
// macro arguments, and leaves a thousand levels of any construct to it.
inline constexpr int kMaxGroupDepth = 4096;

// The two decoded streams and the store their trees live in, one array for
// all of them: no heap block per group. Every tree and stream reached from
// `args()` and `item()`, and every copy of one, is a view of this object's
// store and of the input buffer, so both must outlive the expansion and its
// encoded output (c_abi.cpp's `expand` holds them for the whole call). The
// parts cannot be taken apart or replaced; moving the whole keeps every view
// valid, and it cannot be copied.
class DecodedInput {
 public:
  DecodedInput(tokens::TokenStore store, tokens::TokenStream args, tokens::TokenStream item,
               uint32_t span_count)
      : store_(std::move(store)),
        args_(std::move(args)),
        item_(std::move(item)),
        span_count_(span_count) {}

  const tokens::TokenStream& args() const { return args_; }
  const tokens::TokenStream& item() const { return item_; }
  uint32_t span_count() const { return span_count_; }

 private:
  tokens::TokenStore store_;
  tokens::TokenStream args_;
  tokens::TokenStream item_;
  uint32_t span_count_;
};

// Texts in the result view `buffer`, which must outlive them. A malformed
// buffer is refused with an error; a too deeply nested one too.
syntax::Result<DecodedInput> decode_input(std::string_view buffer);

}  // namespace quorel::hosts::compiler
