#include "lifetime/impl_trait_bound.h"

#include "builder/format.h"
#include "syntax/node_class.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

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
  type.children.emplace_back(tree, inner);
}

namespace {

// Types are walked node by node, their kinds tested in the walk's loop.
class AddLifetimeToImplTrait {
 public:
  explicit AddLifetimeToImplTrait(syntax::Tree& tree) : tree_(tree) {}

  void walk(Node& root) {
    syntax::walk_inline(
        root, [this](Node& node) { return enter(node); }, [](Node&, Element&) {});
  }

 private:
  // Whether to walk the children of `node`.
  bool enter(Node& node) {
    switch (node.kind) {
      case NodeKind::RefType: {
        const syntax::RefTypeView ref = syntax::RefTypeView::of(node);
        parenthesize_impl_trait(tree_, *ref.referent.node(), ref.amp.token()->span());
        return true;
      }
      case NodeKind::PtrType: {
        const syntax::PtrTypeView ptr = syntax::PtrTypeView::of(node);
        parenthesize_impl_trait(tree_, *ptr.pointee.node(), ptr.star.token()->span());
        return true;
      }
      case NodeKind::FnPtrType:
        if (Node* ret = syntax::FnPtrTypeView::of(node).ret.node()) {
          const syntax::RetTypeView view = syntax::RetTypeView::of(*ret);
          parenthesize_impl_trait(tree_, *view.type.node(), view.arrow.token()->span());
        }
        return true;
      case NodeKind::ImplTraitType:
        add_bound(node);
        return true;
      default:
        return !syntax::is_expression(node.kind);
    }
  }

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
  AddLifetimeToImplTrait(tree).walk(type);
}

}  // namespace quorel::lifetime
