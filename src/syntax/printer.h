// Printing a tree back to token trees, with the spans they were read with.
//
// An unchanged tree prints exactly the tokens it was read from. Three rules
// apply to lists that the rewriting code changed: a generic parameter list
// prints its lifetime parameters first; a where clause without predicates
// prints nothing; a generic parameter with bounds but no `:` gets one.
#pragma once

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::syntax {

void print(const Node& node, tokens::TokenStreamBuilder& out);
tokens::TokenStream print(const Node& node);

}  // namespace quorel::syntax
