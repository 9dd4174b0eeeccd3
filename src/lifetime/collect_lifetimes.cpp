#include "lifetime/collect_lifetimes.h"

#include <string>
#include <unordered_set>

#include "builder/format.h"
#include "syntax/ast.h"
#include "syntax/node_class.h"
#include "syntax/visitor.h"

namespace quorel::lifetime {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using syntax::Walk;
using tokens::Span;
using tokens::TokenTree;

namespace {

class Walker : public syntax::Visitor {
 public:
  explicit Walker(CollectLifetimes& c) : c_(c) {}

  Walk visit(Node& node) override {
    switch (node.kind) {
      case NodeKind::RefType:
        c_.visit_opt_lifetime(node, 0);
        return Walk::Continue;
      case NodeKind::LifetimeArg:
        if (Node* lifetime = node.child(NodeKind::Lifetime)) c_.visit_lifetime(*lifetime);
        return Walk::Continue;
      case NodeKind::DynTraitType:
        // The object's lifetime bound is what the future keeps alive: it is
        // named and bounded like any other input lifetime. It is taken when
        // the walk reaches it, so numbering stays in source order.
        if (Node* bounds = node.child(NodeKind::Bounds)) {
          for (Element& bound : bounds->children) {
            if (bound.is_node(NodeKind::Lifetime)) object_bounds_.insert(bound.node);
          }
        }
        return Walk::Continue;
      case NodeKind::Lifetime:
        if (object_bounds_.erase(&node)) c_.visit_lifetime(node);
        return Walk::Continue;
      default:
        // An array length or const argument is evaluated without the
        // function's generics: a lifetime named there could never compile.
        return syntax::is_expression(node.kind) ? Walk::Skip : Walk::Continue;
    }
  }

 private:
  CollectLifetimes& c_;
  std::unordered_set<const Node*> object_bounds_;
};

}  // namespace

Node* CollectLifetimes::next_lifetime(Span span) {
  Node* lifetime = builder::format_lifetime(tree_, host_, "life", elided.size(), span);
  elided.push_back(lifetime);
  return lifetime;
}

void CollectLifetimes::visit_opt_lifetime(Node& node, size_t amp_index) {
  size_t slot = amp_index + 1;
  if (slot < node.children.size() && node.children[slot].is_node(NodeKind::Lifetime)) {
    visit_lifetime(*node.children[slot].node);
    return;
  }
  Span amp = node.children[amp_index].token().span();
  node.children.insert(node.children.begin() + static_cast<std::ptrdiff_t>(slot),
                       Element(next_lifetime(amp)));
}

void CollectLifetimes::visit_lifetime(Node& lifetime) {
  if (syntax::lifetime_name(lifetime) == "_") {
    Span apostrophe = lifetime.children[0].token().span();
    Span name = lifetime.children[1].token().span();
    Node* fresh = next_lifetime(host_.join(apostrophe, name).value_or(apostrophe));
    // The tree keeps this node; it takes the fresh name and span.
    lifetime.children = fresh->children;
    elided.back() = &lifetime;
    return;
  }
  explicit_lifetimes.push_back(&lifetime);
}

void CollectLifetimes::visit_receiver(Node& self_param) {
  Walker walker(*this);
  for (Node* attr : syntax::leading_attrs(self_param)) syntax::walk(*attr, walker);
  switch (syntax::receiver_kind(self_param)) {
    case syntax::ReceiverKind::Value:
      break;
    case syntax::ReceiverKind::Reference:
      visit_opt_lifetime(self_param, syntax::after_attrs(self_param));
      break;
    case syntax::ReceiverKind::Typed:
      syntax::walk(*syntax::receiver_type(self_param), walker);
      break;
  }
}

void CollectLifetimes::visit_type(Node& type) {
  Walker walker(*this);
  syntax::walk(type, walker);
}

}  // namespace quorel::lifetime
