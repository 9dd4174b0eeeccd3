/*
 * Answers small questions about syntax nodes and inserts into separated lists. Attribute runs and
 * list items come back as pointer ranges into the node's own children, so a range must be taken
 * again after append_separated has changed that list. Paths, signatures and lifetimes are read
 * through their views.
 */
#include "syntax/ast.h"

#include "syntax/view.h"

namespace quorel::syntax {

using tokens::Span;
using tokens::TokenTree;

ChildNodes leading_attrs(const Node& node) {
  const Element* first = node.children.data();
  return {first, first + after_attrs(node)};
}

size_t after_attrs(const Node& node) {
  size_t i = 0;
  while (i < node.children.size() && node.children[i].is_node(NodeKind::Attr)) ++i;
  return i;
}

ChildNodes list_items(const Node& list) {
  const Element* first = list.children.data();
  return {first, first + list.children.size()};
}

// For `<T>` with item `U` and `,`, `end` goes from 3 to 2 to stay before `>`, the scan meets `T`,
// and `,` lands at 2 and `U` at 3: `<T, U>`. An empty `<>` or a trailing separator gets no extra
// one.
void append_separated(Tree& tree, Node& list, Element item, char sep, Span span) {
  size_t end = list.children.size();
  if (list.is(NodeKind::GenericParams) && end > 0 && list.children[end - 1].is_punct('>')) --end;
  // The last element before `end` that is a node or a separator decides.
  bool needs_sep = false;
  for (size_t i = end; i-- > 0;) {
    const Element& e = list.children[i];
    if (e.node()) {
      needs_sep = true;
      break;
    }
    if (e.is_punct(sep)) break;
    if (list.is(NodeKind::GenericParams) && e.is_punct('<')) break;
    if (list.is(NodeKind::WhereClause) && e.is_ident("where")) break;
  }
  auto at = list.children.begin() + static_cast<std::ptrdiff_t>(end);
  if (needs_sep) {
    at = list.children.insert(tree, at,
                              tree.leaf(TokenTree::punct(sep, tokens::Spacing::Alone, span)));
    ++at;
  }
  list.children.insert(tree, at, std::move(item));
}

bool path_is_ident(const Node& path, std::string_view name) {
  const PathView view = PathView::of(path);
  if (view.qself || view.leading_colon || !view.segments.single()) return false;
  const PathSegmentView segment = PathSegmentView::of(*view.segments.node());
  return !segment.args && segment.name.token()->is_ident(name);
}

Node* receiver(const Node& sig) {
  for (const Element& e : FnSigView::of(sig).params.node()->children) {
    // The first child node settles it: tokens ahead of it are skipped, and an ordinary parameter
    // there means null.
    if (e.node()) return e.node()->is(NodeKind::SelfParam) ? e.node() : nullptr;
  }
  return nullptr;
}

std::string_view lifetime_name(const Node& lifetime) {
  return LifetimeView::of(lifetime).name.token()->text();
}

Span lifetime_span(const Node& lifetime) {
  return LifetimeView::of(lifetime).apostrophe.token()->span();
}

}  // namespace quorel::syntax
