#include "expand/expand.h"

#include <unordered_set>

#include "expand/context.h"
#include "expand/lint_suppress.h"
#include "expand/transform_block.h"
#include "expand/transform_sig.h"
#include "receiver/has_self.h"
#include "syntax/ast.h"
#include "syntax/error.h"

namespace quorel::expand {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;

namespace {

// A trait alias (`trait A = B;`) has no items, so nothing to rewrite.
Node* item_list(const Node& item) {
  return item.child(NodeKind::ItemList);
}

bool is_async_fn(const Node& node) {
  return node.is(NodeKind::Fn) && syntax::sig_async_index(*syntax::fn_sig(node)) != Node::npos;
}

void append_attr(Node& fn, Node* attr) {
  // After the function's own attributes, before its visibility.
  size_t at = syntax::after_attrs(fn);
  fn.children.insert(fn.children.begin() + static_cast<std::ptrdiff_t>(at), Element(attr));
}

// The supertrait bounds: the Bounds right after the trait's `:`.
const Node* supertraits(const Node& trait) {
  size_t colon = trait.punct_index(':');
  if (colon == Node::npos || colon + 1 >= trait.children.size()) return nullptr;
  const Element& e = trait.children[colon + 1];
  return e.is_node(NodeKind::Bounds) ? e.node : nullptr;
}

void expand_trait(parse::Item& item, bool no_send, tokens::Host& host) {
  syntax::Tree& tree = *item.tree;
  Context context{Context::Kind::Trait, item.node->child(NodeKind::GenericParams),
                  supertraits(*item.node)};
  Node* items = item_list(*item.node);
  if (!items) return;
  for (Element& e : items->children) {
    if (!e.node || !is_async_fn(*e.node)) continue;
    Node& fn = *e.node;
    Node& sig = *syntax::fn_sig(fn);
    bool has_self = receiver::has_self_in_sig(sig);
    Node* body = syntax::fn_body(fn);
    if (!body) {
      append_attr(fn, lint_suppress_without_body(tree));
    } else {
      has_self |= receiver::has_self_in_block(*body);
      transform_block(tree, host, context, sig, *body);
      append_attr(fn, lint_suppress_with_body(tree));
    }
    transform_sig(tree, host, context, sig, has_self, body != nullptr, no_send);
  }
}

// `type Name = impl Trait;` at the outermost level of the type.
std::unordered_set<std::string_view> impl_trait_assoc_types(const Node& items) {
  std::unordered_set<std::string_view> names;
  for (const Element& e : items.children) {
    if (!e.is_node(NodeKind::TypeAlias)) continue;
    const Node& alias = *e.node;
    size_t eq = alias.punct_index('=');
    if (eq == Node::npos || eq + 1 >= alias.children.size()) continue;
    const Element& type = alias.children[eq + 1];
    if (!type.is_node(NodeKind::ImplTraitType)) continue;
    size_t name = alias.token_index("type") + 1;
    names.insert(alias.children[name].token().text());
  }
  return names;
}

void expand_impl(parse::Item& item, bool no_send, tokens::Host& host) {
  syntax::Tree& tree = *item.tree;
  Node& items = *item_list(*item.node);
  std::unordered_set<std::string_view> assoc = impl_trait_assoc_types(items);
  Context context{Context::Kind::Impl, item.node->child(NodeKind::GenericParams), nullptr, &assoc};
  for (Element& e : items.children) {
    if (!e.node) continue;
    if (is_async_fn(*e.node)) {
      Node& fn = *e.node;
      Node& sig = *syntax::fn_sig(fn);
      bool has_self = receiver::has_self_in_sig(sig);
      // A declaration without a body is the compiler's to refuse; it gets
      // the signature it would have with one.
      if (Node* body = syntax::fn_body(fn)) transform_block(tree, host, context, sig, *body);
      transform_sig(tree, host, context, sig, has_self, false, no_send);
      append_attr(fn, lint_suppress_with_body(tree));
    }
  }
}

}  // namespace

void expand(parse::Item& item, bool no_send, tokens::Host& host) {
  if (item.kind == parse::Item::Kind::Trait) {
    expand_trait(item, no_send, host);
  } else {
    expand_impl(item, no_send, host);
  }
}

}  // namespace quorel::expand
