// Printing a tree back to token trees, with the spans they were read with.
//
// Printing is a walk over the leaves: a tree prints exactly the tokens it
// holds, in order, so an unchanged tree prints the tokens it was read from.
// Code that changes a tree keeps it in its grammar; the printer repairs
// nothing.
#pragma once

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::syntax {

void print(const Node& node, tokens::TokenStreamBuilder& out);
tokens::TokenStream print(const Node& node);

}  // namespace quorel::syntax
