// What a parameter's pattern binds, as far as moving the argument into the
// future is concerned.
#pragma once

#include "syntax/node.h"

namespace quorel::expand {

struct PatternBindings {
  // A `_`, a `..` or a macro somewhere in the pattern: part of the argument
  // may be bound by no name, and must still live as long as the argument.
  bool ignores_parts = false;
  // The `mut` of the first `ref mut` binding: the argument's place must be
  // mutable for the pattern to borrow from it.
  const tokens::TokenTree* ref_mut = nullptr;
};

// Reads `pattern` (never the expressions inside it); changes nothing.
PatternBindings pattern_bindings(const syntax::Node& pattern);

}  // namespace quorel::expand
