// Return types that name an associated type declared as `impl Trait`.
#pragma once

#include "expand/context.h"
#include "syntax/node.h"

namespace quorel::expand {

// True in an impl when `type` mentions `Self::Name` (exactly two segments, no
// qualified self) for an associated type `Name` declared as `impl Trait`.
bool contains_associated_type_impl_trait(const Context& context, syntax::Node& type);

// Replaces, in place, every `impl Trait` in `type` by `_` at the span of
// its `impl`.
void replace_impl_trait_with_infer(syntax::Tree& tree, syntax::Node& type);

}  // namespace quorel::expand
