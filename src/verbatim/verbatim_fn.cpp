/*
 * Reads a bodiless function's tokens into a syntax node and prints that node back to tokens. The
 * parts are added in source order, and any part that fails to parse ends the read with an error.
 */
#include "verbatim/verbatim_fn.h"

#include "syntax/ast.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"
#include "syntax/printer.h"

namespace quorel::verbatim {

using syntax::Node;
using syntax::NodeKind;
using syntax::Parser;

syntax::Node& VerbatimFn::signature() const {
  return *syntax::fn_sig(*fn);
}

syntax::Result<VerbatimFn> read_verbatim_fn(syntax::Tree& tree, const tokens::TokenStream& tokens) {
  syntax::Result<Node*> fn = syntax::parse_all(tokens, tree, [](Parser& p) -> Node* {
    Node* fn = p.make(NodeKind::Fn);
    if (!syntax::parse_outer_attrs(p, fn)) return nullptr;
    // Null means either that no visibility was written or that parsing it failed; only the
    // parser's failed state tells them apart.
    if (Node* vis = syntax::parse_visibility(p)) {
      fn->children.emplace_back(vis);
    } else if (p.failed()) {
      return nullptr;
    }
    // The result is ignored because `default` may be absent.
    p.eat_ident("default", fn);
    Node* sig = syntax::parse_fn_sig(p);
    if (!sig) return nullptr;
    fn->children.emplace_back(sig);
    if (!p.expect_op(";", fn)) return nullptr;
    return fn;
  });
  if (!fn) return fn.error();
  return VerbatimFn{*fn};
}

tokens::TokenStream print_verbatim_fn(const VerbatimFn& fn) {
  return syntax::print(*fn.fn);
}

}  // namespace quorel::verbatim
