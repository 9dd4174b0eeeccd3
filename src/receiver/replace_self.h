// Renaming `self` to `__self` inside a body moved into the future.
#pragma once

#include "syntax/node.h"
#include "tokens/host.h"
#include "tokens/token.h"

namespace quorel::receiver {

// Renames every use of `self` in `block`: single-segment paths, other
// identifiers, and the tokens of macro invocations whose body contains no
// `fn`, where the format string of a standard formatting macro (see
// format_macros.h) has its `self` captures renamed too. Nested items keep
// their own `self`, except `macro_rules!` definitions and item invocations
// of a macro whose path ends in `select`. Rewritten macro bodies are made in
// the host's arena, rewritten string literals kept by the host.
void replace_self_in_block(syntax::Tree& tree, tokens::Host& host, syntax::Node& block);

// If `ident` is exactly `self`, replaces it by `__self` at the same span.
bool prepend_underscore_to_self(tokens::TokenTree& ident);

}  // namespace quorel::receiver
