// A function declared without a body inside an impl, which the impl reader
// keeps as raw tokens.
#pragma once

#include "syntax/error.h"
#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::verbatim {

struct VerbatimFn {
  // A Fn node: attributes, visibility, `default`?, signature and `;`, in
  // reading and printing order.
  syntax::Node* fn;

  syntax::Node& signature() const;
};

// Reads the raw tokens under the whole-input rule.
syntax::Result<VerbatimFn> read_verbatim_fn(syntax::Tree& tree, const tokens::TokenStream& tokens);

tokens::TokenStream print_verbatim_fn(const VerbatimFn& fn);

}  // namespace quorel::verbatim
