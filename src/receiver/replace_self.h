// Renaming `self` to `__self` inside a body moved into the future.
#pragma once

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::receiver {

// Renames every use of `self` in `block`: single-segment paths, other
// identifiers, and the tokens of macro invocations whose body contains no
// `fn`. Nested items keep their own `self`, except `macro_rules!` definitions
// and item invocations of a macro whose path ends in `select`.
void replace_self_in_block(syntax::Tree& tree, syntax::Node& block);

// If `ident` is exactly `self`, replaces it by `__self` at the same span.
bool prepend_underscore_to_self(tokens::TokenTree& ident);

// Renames `self` at every depth of `tokens`; the stream is replaced only
// when something changed, and then every rebuilt group keeps the old group's
// whole span. Returns whether anything changed.
bool replace_self_in_token_stream(tokens::TokenStream& tokens);

}  // namespace quorel::receiver
