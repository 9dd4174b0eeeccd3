// Bounding `impl Trait` parameter types by the future's lifetime.
#pragma once

#include "syntax/node.h"
#include "tokens/host.h"

namespace quorel::lifetime {

// Adds `'quorel` as the first bound of every `impl Trait` type in `type`,
// parenthesizing one that stands directly as a reference's referent, a
// pointer's pointee or a fn pointer's return type. Expressions inside the
// type are not entered.
void add_lifetime_to_impl_trait(syntax::Tree& tree, syntax::Node& type);

// Wraps an `impl Trait` type, in place, in parentheses at `span`; any other
// type is left as it is.
void parenthesize_impl_trait(syntax::Tree& tree, syntax::Node& type, tokens::Span span);

}  // namespace quorel::lifetime
