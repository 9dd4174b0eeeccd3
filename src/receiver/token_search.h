// Searches over the raw tokens of macro bodies, which are never parsed.
#pragma once

#include "tokens/token.h"

namespace quorel::receiver {

// True if the identifier `fn` occurs at any depth: such a body may define a
// `self` of its own.
bool contains_fn(const tokens::TokenStream& tokens);
// True if the identifier `Self` occurs at any depth.
bool has_self_in_token_stream(const tokens::TokenStream& tokens);

}  // namespace quorel::receiver
