// The marker traits that a rewritten method may require of `Self`.
#pragma once

#include <string_view>

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::bound {

enum class InferredBound { Send, Sync };

std::string_view as_str(InferredBound bound);

// True when `ident` is the bound's bare name.
bool ident_is(const tokens::TokenTree& ident, InferredBound bound);

// Appends `::core::marker::Send` or `::core::marker::Sync`, call-site spans.
void print_bound(InferredBound bound, tokens::TokenStreamBuilder& out);

// True when the trait's supertrait list (a Bounds node, or null for none)
// names the bound as `Send` or as `std::marker::Send` / `core::marker::Send`
// (leading `::` allowed). Where clauses are not consulted.
bool has_bound(const syntax::Node* supertraits, InferredBound bound);

}  // namespace quorel::bound
