// The compiler host's wire format: one flat, tagged, little-endian buffer
// each way between the Rust shim and the core.
//
// Into the core (written by the shim, read by decode_input):
//   u32 magic 'QRL1' (0x314C5251), u32 span_count
//   stream args, stream item
//   stream  := u32 tree_count, tree*
//   tree    := u8 tag, then
//     0 Ident   : u32 span, u8 raw, u32 len, bytes
//     1 Punct   : u32 span, u8 char, u8 joint
//     2 Literal : u32 span, u32 len, bytes
//     3 Group   : u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none),
//                 u32 open, u32 close, u32 whole, stream
// Span values index the shim's span table (< span_count). Trees are numbered
// in the order they are written, from 0, over both streams; that number is
// the tree's origin.
//
// Out of the core (written by the compiler host's writer, wire_writer.h, as
// the expansion is printed; encode_output, wire_encode.h, writes the same bytes for a token
// stream and is the reference the writer is tested against; read by the shim):
//   u8 status: 0 tokens follow; 1 internal error, then u32 len, message bytes
//   stream  := u32 entry_count, tree*  (a text entry may stand for several trees)
//   tree    := u8 tag, then
//     0 Ident   : span, u8 raw, u32 len, bytes
//     1 Punct   : span, u8 char, u8 joint
//     2 Literal : span, u32 len, bytes
//     3 Group   : u8 delimiter, span (the whole group), stream
//     4 Reuse   : u32 origin  (the input tree unchanged, a group with all of its content)
//     5 Text    : u32 len, bytes  (source text of one or more trees, all at the call
//                 site, that lex back into exactly those trees; the texts of an
//                 output are numbered from 0 in the order they first appear)
//     6 Text again: u32 number  (that text once more)
//   span    := u32 location, u32 hygiene (tokens::Span; 0xFFFFFFFF call site,
//              0xFFFFFFFE mixed site; else a span-table index)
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

inline constexpr uint32_t kWireMagic = 0x314C5251;

// The tags of trees on the wire, both ways (see above).
enum WireTag : uint8_t {
  kWireIdent = 0,
  kWirePunct = 1,
  kWireLiteral = 2,
  kWireGroup = 3,
  kWireReuse = 4,
  kWireText = 5,
  kWireTextAgain = 6,
};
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
