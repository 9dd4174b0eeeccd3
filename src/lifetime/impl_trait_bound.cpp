/*
 * Edits parameter types in place so that an `impl Trait` starts with the `'quorel` bound. A
 * caller's walk offers one node at a time, parent before child: a reference, pointer or fn pointer
 * wraps an `impl Trait` directly below it, and the walk then descends through the parentheses to
 * add the bound.
 */
#include "lifetime/impl_trait_bound.h"

#include "builder/format.h"
#include "syntax/view.h"

namespace quorel::lifetime {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenTree;

void parenthesize_impl_trait(syntax::Tree& tree, Node& type, Span span) {
  if (!type.is(NodeKind::ImplTraitType)) return;
  // The node keeps its place in the parent and becomes the parentheses.
  Node* inner = tree.make(NodeKind::ImplTraitType);
  inner->children = std::move(type.children);
  type.kind = NodeKind::ParenType;
  tree.delimit(type, syntax::Delimiters{tokens::Delimiter::Parenthesis, span, span, span});
  type.children.clear();
  // The `impl Trait` now sits one level lower, where a walk that goes on into the children still
  // finds it: `&impl A` becomes `&(impl A)`, then `&(impl 'quorel + A)`. Without the parentheses
  // the `+` would be ambiguous after the `&`.
  type.children.emplace_back(tree, inner);
}

namespace {

void add_bound(syntax::Tree& tree, Node& impl_trait) {
  const syntax::ImplTraitTypeView view = syntax::ImplTraitTypeView::of(impl_trait);
  Span span = view.impl_kw.token()->span();
  Node* bounds = view.bounds.node();
  Node* lifetime = builder::lifetime_node(tree, "quorel", span);
  if (!bounds->children.empty()) {
    bounds->children.insert(tree, bounds->children.begin(),
                            tree.leaf(TokenTree::punct('+', Spacing::Alone, span)));
  }
  // Inserted last so that it lands before the `+`: `A + B` becomes `+ A + B`, then `'quorel + A +
  // B`.
  bounds->children.insert(tree, bounds->children.begin(), Element(lifetime));
}

}  // namespace

void bound_impl_trait_at(syntax::Tree& tree, Node& node) {
  switch (node.kind) {
    case NodeKind::RefType: {
      const syntax::RefTypeView ref = syntax::RefTypeView::of(node);
      parenthesize_impl_trait(tree, *ref.referent.node(), ref.amp.token()->span());
      return;
    }
    case NodeKind::PtrType: {
      const syntax::PtrTypeView ptr = syntax::PtrTypeView::of(node);
      parenthesize_impl_trait(tree, *ptr.pointee.node(), ptr.star.token()->span());
      return;
    }
    case NodeKind::FnPtrType:
      if (Node* ret = syntax::FnPtrTypeView::of(node).ret.node()) {
        const syntax::RetTypeView view = syntax::RetTypeView::of(*ret);
        parenthesize_impl_trait(tree, *view.type.node(), view.arrow.token()->span());
      }
      return;
    case NodeKind::ImplTraitType:
      add_bound(tree, node);
      return;
    default:
      return;
  }
}

}  // namespace quorel::lifetime
