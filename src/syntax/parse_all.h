// Reading a whole token stream as one construct (the whole-input rule).
#pragma once

#include "syntax/error.h"
#include "syntax/parser.h"

namespace quorel::syntax {

// Runs `read(parser)` (returning Node* or null with the error recorded) over
// `stream`; tokens left after it fail with "unexpected token" at the first
// of them. Empty invisible groups are not leftovers.
template <typename Read>
Result<Node*> parse_all(const tokens::TokenStream& stream, Tree& tree, Read read,
                        size_t stack_budget = kStackBudget) {
  Parser p(stream, tree, stack_budget);
  Node* node = read(p);
  if (!node || p.failed()) return p.error();
  if (const tokens::TokenTree* left = p.peek()) return Error::at("unexpected token", left->span());
  return node;
}

}  // namespace quorel::syntax
