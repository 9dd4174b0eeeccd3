#include "bound/inferred_bound.h"

#include "syntax/ast.h"

namespace quorel::bound {

using syntax::Node;
using syntax::NodeKind;

std::string_view as_str(InferredBound bound) {
  return bound == InferredBound::Send ? "Send" : "Sync";
}

bool ident_is(const tokens::TokenTree& ident, InferredBound bound) {
  return ident.is_ident(as_str(bound));
}

void print_bound(InferredBound bound, tokens::TokenStreamBuilder& out) {
  const tokens::Span span = tokens::Span::call_site();
  out.push_op("::", span);
  out.push_ident("core", span);
  out.push_op("::", span);
  out.push_ident("marker", span);
  out.push_op("::", span);
  out.push_ident(as_str(bound), span);
}

namespace {

// `Send`, or `[::](std|core)::marker::Send`.
bool path_names(Node& path, InferredBound bound) {
  if (syntax::path_qself(path)) return false;
  std::vector<Node*> segments = syntax::path_segments(path);
  if (segments.size() == 1) {
    return !syntax::path_has_leading_colon(path) && !syntax::segment_args(*segments[0]) &&
           ident_is(syntax::segment_ident(*segments[0]), bound);
  }
  if (segments.size() != 3) return false;
  const tokens::TokenTree& root = syntax::segment_ident(*segments[0]);
  return (root.is_ident("std") || root.is_ident("core")) &&
         syntax::segment_ident(*segments[1]).is_ident("marker") &&
         ident_is(syntax::segment_ident(*segments[2]), bound);
}

}  // namespace

bool has_bound(const Node* supertraits, InferredBound bound) {
  if (!supertraits) return false;
  for (const syntax::Element& e : supertraits->children) {
    Node* b = e.node;
    if (!b) continue;
    if (b->is(NodeKind::ParenBound)) b = b->child(NodeKind::TraitBound);
    if (!b || !b->is(NodeKind::TraitBound)) continue;  // lifetimes, `use<..>`
    if (Node* path = b->child(NodeKind::Path); path && path_names(*path, bound)) return true;
  }
  return false;
}

}  // namespace quorel::bound
