#include "expand/expand.h"

#include <unordered_set>

#include "expand/context.h"
#include "expand/lint_suppress.h"
#include "expand/transform_block.h"
#include "expand/transform_sig.h"
#include "receiver/has_self.h"
#include "syntax/ast.h"
#include "syntax/view.h"

namespace quorel::expand {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;

namespace {

// The signature of an `async fn`, or null.
Node* async_sig(const Node& node) {
  if (!node.is(NodeKind::Fn)) return nullptr;
  Node* sig = syntax::FnView::of(node).sig.node();
  return syntax::FnSigView::of(*sig).async_kw ? sig : nullptr;
}

void append_attr(syntax::Tree& tree, Node& fn, Node* attr) {
  // After the function's own attributes, before its visibility.
  size_t at = syntax::after_attrs(fn);
  fn.children.insert(tree, fn.children.begin() + static_cast<std::ptrdiff_t>(at), Element(attr));
}

void expand_trait(parse::Item& item, bool no_send, tokens::Host& host) {
  syntax::Tree& tree = *item.tree;
  const syntax::TraitView trait = syntax::TraitView::of(*item.node);
  Context context{Context::Kind::Trait, trait.generics.node(), trait.supertraits.node()};
  // A trait alias (`trait A = B;`) has no items, so nothing to rewrite.
  if (!trait.items) return;
  for (Element& e : trait.items.node()->children) {
    Node* const sig_ptr = e.node() ? async_sig(*e.node()) : nullptr;
    if (!sig_ptr) continue;
    Node& fn = *e.node();
    Node& sig = *sig_ptr;
    bool has_self = receiver::has_self_in_sig(sig);
    Node* body = syntax::FnView::of(fn).body.node();
    if (!body) {
      append_attr(tree, fn, lint_suppress_without_body(tree));
    } else {
      has_self |= receiver::has_self_in_block(*body);
      transform_block(tree, host, context, sig, *body);
      append_attr(tree, fn, lint_suppress_with_body(tree));
    }
    transform_sig(tree, host, context, sig, has_self, body != nullptr, no_send);
  }
}

// `type Name = impl Trait;` at the outermost level of the type.
std::unordered_set<std::string_view> impl_trait_assoc_types(const Node& items) {
  std::unordered_set<std::string_view> names;
  for (const Element& e : items.children) {
    if (!e.is_node(NodeKind::TypeAlias)) continue;
    const syntax::TypeAliasView alias = syntax::TypeAliasView::of(*e.node());
    if (alias.type && alias.type.node()->is(NodeKind::ImplTraitType)) {
      names.insert(alias.name.token()->text());
    }
  }
  return names;
}

void expand_impl(parse::Item& item, bool no_send, tokens::Host& host) {
  syntax::Tree& tree = *item.tree;
  const syntax::ImplView impl = syntax::ImplView::of(*item.node);
  Node& items = *impl.items.node();
  std::unordered_set<std::string_view> assoc = impl_trait_assoc_types(items);
  Context context{Context::Kind::Impl, impl.generics.node(), nullptr, &assoc};
  for (Element& e : items.children) {
    Node* const sig_ptr = e.node() ? async_sig(*e.node()) : nullptr;
    if (!sig_ptr) continue;
    Node& fn = *e.node();
    Node& sig = *sig_ptr;
    bool has_self = receiver::has_self_in_sig(sig);
    // A declaration without a body is the compiler's to refuse; it gets
    // the signature it would have with one.
    if (Node* body = syntax::FnView::of(fn).body.node()) {
      transform_block(tree, host, context, sig, *body);
    }
    transform_sig(tree, host, context, sig, has_self, false, no_send);
    append_attr(tree, fn, lint_suppress_with_body(tree));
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
