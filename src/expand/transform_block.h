// Moving an `async fn` body into the boxed future.
#pragma once

#include "expand/context.h"
#include "syntax/node.h"
#include "tokens/host.h"

namespace quorel::expand {

// Replaces the statements of `block` by `Box::pin(async move { ... })`
// holding rebindings that move every parameter into the future, and the body
// as written with `self` renamed to `__self`. Reads `sig` as the user wrote
// it: it must run before transform_sig on the same function. Of `sig` it
// changes only the `expect` attributes of the parameters it rebinds, which
// become `allow`: the rebinding statements carry the expectations.
void transform_block(syntax::Tree& tree, tokens::Host& host, const Context& context,
                     syntax::Node& sig, syntax::Node& block);

}  // namespace quorel::expand
