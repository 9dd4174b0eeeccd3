// What a parameter's pattern binds, as far as moving the argument into the
// future is concerned, and so how the future takes the parameter over.
#pragma once

#include "syntax/node.h"

namespace quorel::expand {

struct PatternBindings {
  // A `_`, a `..` or a macro somewhere in the pattern: part of the argument
  // may be bound by no name, and must still live as long as the argument.
  bool ignores_parts = false;
  // A macro somewhere in the pattern: what it binds, and how, is unknown.
  bool has_macro = false;
  // The `mut` of the first `ref mut` binding: the argument's place must be
  // mutable for the pattern to borrow from it.
  const tokens::TokenTree* ref_mut = nullptr;
};

// Reads `pattern` (never the expressions inside it); changes nothing.
PatternBindings pattern_bindings(const syntax::Node& pattern);

// How the future takes over a typed parameter (a Param node). The signature
// and the body both follow it, so that the function's parameter and the
// statements that move it into the future fit.
enum class ParamMove {
  // The function binds the pattern itself and the future captures what it
  // binds: a parameter of reference type whose pattern borrows nothing of
  // the reference itself (only of what it points at).
  Kept,
  // `x` or `mut x`: the signature binds `x`, the future `let mut? x = x;`.
  Ident,
  // `_`: the signature binds `__argN`, the future `let __argN = __argN;`.
  Wildcard,
  // Any other pattern that binds every part by value or borrows nothing of
  // an unbound part: `let P = { let __argN = __argN; __argN };`.
  Destructure,
  // The argument is moved into the future whole and the pattern is bound
  // against it there, as a native `async fn` binds it: `ref` bindings (and
  // `@` subpatterns) borrow from the moved value, and parts no name binds
  // live until the body ends. The signature binds the identifier of an
  // identifier pattern, `__argN` for any other.
  FromPlace,
};

ParamMove param_move(const syntax::Node& param);

}  // namespace quorel::expand
