// Rewriting an `async fn` signature into one that returns the boxed future.
#pragma once

#include "expand/context.h"
#include "syntax/node.h"
#include "tokens/host.h"

namespace quorel::expand {

// Removes `async`, names the inputs' elided lifetimes, adds `'quorel` with
// the where predicates that make every input outlive it (and `Self`, when
// `has_self`), reduces by-value parameter patterns to identifiers, and
// returns `::core::pin::Pin<Box<dyn ::core::future::Future<Output = R>
// [+ ::core::marker::Send] + 'quorel>>`, without `Send` under
// `#[quorel(?Send)]` (the context's arguments). `has_default`: a trait
// method with a default body.
void transform_sig(syntax::Tree& tree, tokens::Host& host, const Context& context,
                   syntax::Node& sig, bool has_self, bool has_default);

}  // namespace quorel::expand
