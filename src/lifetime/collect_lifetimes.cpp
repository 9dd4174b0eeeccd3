#include "lifetime/collect_lifetimes.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "builder/format.h"
#include "lifetime/impl_trait_bound.h"
#include "syntax/ast.h"
#include "syntax/node_class.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::lifetime {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using tokens::Span;
using tokens::TokenTree;

namespace {

// Types are walked node by node, their kinds tested in the walk's loop.
class Walker {
 public:
  // `bound_impl_traits`: also take the `impl Trait` bound's step at every
  // node (bound_impl_trait_at), after this walk's own.
  Walker(CollectLifetimes& c, syntax::Tree& tree, bool bound_impl_traits)
      : c_(c), tree_(tree), bound_impl_traits_(bound_impl_traits) {}

  void walk(Node& root) {
    syntax::walk_inline(
        root,
        [this](Node& node) {
          if (!enter(node)) return false;
          if (bound_impl_traits_) bound_impl_trait_at(tree_, node);
          return true;
        },
        [](Node&, Element&) {});
  }

 private:
  // Whether to walk the children of `node`.
  bool enter(Node& node) {
    switch (node.kind) {
      case NodeKind::RefType: {
        const syntax::RefTypeView ref = syntax::RefTypeView::of(node);
        c_.visit_opt_lifetime(node, ref.amp.index(), ref.lifetime.node());
        return true;
      }
      case NodeKind::LifetimeArg:
        if (Node* lifetime = node.child(NodeKind::Lifetime)) c_.visit_lifetime(*lifetime);
        return true;
      case NodeKind::DynTraitType:
        // The object's lifetime bound is what the future keeps alive: it is
        // named and bounded like any other input lifetime. It is taken when
        // the walk reaches it, so numbering stays in source order.
        for (Element& bound : syntax::DynTraitTypeView::of(node).bounds.node()->children) {
          if (bound.is_node(NodeKind::Lifetime)) object_bounds_.insert(bound.node());
        }
        return true;
      case NodeKind::Lifetime:
        if (!object_bounds_.empty() && object_bounds_.erase(&node)) c_.visit_lifetime(node);
        return true;
      default:
        // An array length or const argument is evaluated without the
        // function's generics: a lifetime named there could never compile.
        return !syntax::is_expression(node.kind);
    }
  }

  CollectLifetimes& c_;
  syntax::Tree& tree_;
  bool bound_impl_traits_;
  std::unordered_set<const Node*> object_bounds_;
};

}  // namespace

Node* CollectLifetimes::next_lifetime(Span span) {
  Node* lifetime = builder::format_lifetime(tree_, host_, "life", elided.size(), span);
  elided.push_back(lifetime);
  return lifetime;
}

void CollectLifetimes::visit_opt_lifetime(Node& node, size_t amp_index, Node* lifetime) {
  if (lifetime) {
    visit_lifetime(*lifetime);
    return;
  }
  Span amp = node.children[amp_index].token().span();
  node.children.insert(tree_, node.children.begin() + static_cast<std::ptrdiff_t>(amp_index + 1),
                       Element(next_lifetime(amp)));
}

void CollectLifetimes::visit_lifetime(Node& lifetime) {
  const syntax::LifetimeView view = syntax::LifetimeView::of(lifetime);
  if (view.name.token()->is_ident("_")) {
    Span apostrophe = view.apostrophe.token()->span();
    Span name = view.name.token()->span();
    Node* fresh = next_lifetime(host_.join(apostrophe, name).value_or(apostrophe));
    // The tree keeps this node; it takes the fresh name and span.
    lifetime.children = std::move(fresh->children);
    elided.back() = &lifetime;
    return;
  }
  explicit_lifetimes.push_back(&lifetime);
}

void CollectLifetimes::visit_receiver(Node& self_param) {
  Walker walker(*this, tree_, false);
  for (Node* attr : syntax::leading_attrs(self_param)) walker.walk(*attr);
  const syntax::SelfParamView self = syntax::SelfParamView::of(self_param);
  if (self.amp) {
    visit_opt_lifetime(self_param, self.amp.index(), self.lifetime.node());
  } else if (self.type) {
    walker.walk(*self.type.node());
  }
}

void CollectLifetimes::visit_type(Node& type) {
  Walker(*this, tree_, true).walk(type);
}

}  // namespace quorel::lifetime
