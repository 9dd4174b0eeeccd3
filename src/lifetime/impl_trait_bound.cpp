#include "lifetime/impl_trait_bound.h"

#include "builder/format.h"
#include "syntax/node_class.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::lifetime {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using syntax::Walk;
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
  type.children.emplace_back(tree, inner);
}

namespace {

class AddLifetimeToImplTrait : public syntax::Visitor {
 public:
  explicit AddLifetimeToImplTrait(syntax::Tree& tree) : tree_(tree) {}

  Walk visit(Node& node) override {
    switch (node.kind) {
      case NodeKind::RefType: {
        const syntax::RefTypeView ref = syntax::RefTypeView::of(node);
        parenthesize_impl_trait(tree_, *ref.referent.node(), ref.amp.token()->span());
        return Walk::Continue;
      }
      case NodeKind::PtrType: {
        const syntax::PtrTypeView ptr = syntax::PtrTypeView::of(node);
        parenthesize_impl_trait(tree_, *ptr.pointee.node(), ptr.star.token()->span());
        return Walk::Continue;
      }
      case NodeKind::FnPtrType:
        if (Node* ret = syntax::FnPtrTypeView::of(node).ret.node()) {
          const syntax::RetTypeView view = syntax::RetTypeView::of(*ret);
          parenthesize_impl_trait(tree_, *view.type.node(), view.arrow.token()->span());
        }
        return Walk::Continue;
      case NodeKind::ImplTraitType:
        add_bound(node);
        return Walk::Continue;
      default:
        return syntax::is_expression(node.kind) ? Walk::Skip : Walk::Continue;
    }
  }

 private:
  void add_bound(Node& impl_trait) {
    const syntax::ImplTraitTypeView view = syntax::ImplTraitTypeView::of(impl_trait);
    Span span = view.impl_kw.token()->span();
    Node* bounds = view.bounds.node();
    Node* lifetime = builder::lifetime_node(tree_, "quorel", span);
    if (!bounds->children.empty()) {
      bounds->children.insert(tree_, bounds->children.begin(),
                              tree_.leaf(TokenTree::punct('+', Spacing::Alone, span)));
    }
    bounds->children.insert(tree_, bounds->children.begin(), Element(lifetime));
  }

  syntax::Tree& tree_;
};

}  // namespace

void add_lifetime_to_impl_trait(syntax::Tree& tree, Node& type) {
  AddLifetimeToImplTrait visitor(tree);
  syntax::walk(type, visitor);
}

}  // namespace quorel::lifetime
