// Bounding `impl Trait` parameter types by the future's lifetime.
#pragma once

#include "syntax/node.h"
#include "tokens/host.h"

namespace quorel::lifetime {

// One step of the walk that adds `'quorel` as the first bound of every
// `impl Trait` type in a parameter's type, taken at `node` before its
// children: an `impl Trait` gets the bound; one that stands directly as a
// reference's referent, a pointer's pointee or a fn pointer's return type is
// parenthesized first. The walk (CollectLifetimes::visit_type) does not
// enter expressions inside the type.
void bound_impl_trait_at(syntax::Tree& tree, syntax::Node& node);

// Wraps an `impl Trait` type, in place, in parentheses at `span`; any other
// type is left as it is.
void parenthesize_impl_trait(syntax::Tree& tree, syntax::Node& type, tokens::Span span);

}  // namespace quorel::lifetime
