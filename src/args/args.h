// The attribute's arguments: nothing, or `?Send`. Read once per expansion
// and held by the expansion's Context, where the rewriting reads them.
#pragma once

#include "syntax/error.h"
#include "tokens/token.h"

namespace quorel::syntax {
class Parser;
}  // namespace quorel::syntax

namespace quorel::args {

struct Args {
  // Futures are not required to be `Send` (`#[quorel(?Send)]`).
  bool no_send = false;
};

// Reads an optional `?Send` at the cursor.
syntax::Result<Args> try_parse(syntax::Parser& input);

// Reads the whole argument stream; anything but nothing or `?Send` gives
// `error()`.
syntax::Result<Args> parse_args(const tokens::TokenStream& args);

// "expected #[quorel] or #[quorel(?Send)]" at the call site.
syntax::Error error();

}  // namespace quorel::args
