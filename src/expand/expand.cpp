/*
 * Turns each `async fn` of a trait or impl into a plain `fn` returning a boxed future, leaving
 * other members alone. The constructor reduces the item to a Context once, and `rewrite` then
 * takes members one by one in any order. In `rewrite` the body is handled before the signature,
 * because the body's binding statements come from the parameters as written.
 * `note_impl_trait_assoc_type` collects the names that an impl's Context reads through a pointer.
 */
#include "expand/expand.h"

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
  // The index counts children, so an attribute added here follows those already on the function
  // and order is kept.
  fn.children.insert(tree, fn.children.begin() + static_cast<std::ptrdiff_t>(at), Element(attr));
}

Context context_of(parse::Item::Kind kind, const Node& item, const args::Args& args,
                   const std::unordered_set<std::string_view>* impl_trait_assoc_types) {
  if (kind == parse::Item::Kind::Trait) {
    // A trait ignores `impl_trait_assoc_types`; only an impl carries it on.
    const syntax::TraitView trait = syntax::TraitView::of(item);
    return Context{Context::Kind::Trait, trait.generics.node(), trait.supertraits.node(), nullptr,
                   args};
  }
  const syntax::ImplView impl = syntax::ImplView::of(item);
  return Context{Context::Kind::Impl, impl.generics.node(), nullptr, impl_trait_assoc_types, args};
}

}  // namespace

MemberRewriter::MemberRewriter(parse::Item::Kind kind, const Node& item, const args::Args& args,
                               tokens::Host& host,
                               const std::unordered_set<std::string_view>* impl_trait_assoc_types)
    : context_(context_of(kind, item, args, impl_trait_assoc_types)), host_(host) {}

void MemberRewriter::rewrite(syntax::Tree& tree, Node& fn) const {
  Node* const sig_ptr = async_sig(fn);
  if (!sig_ptr) return;
  Node& sig = *sig_ptr;
  bool has_self = receiver::has_self_in_sig(sig);
  Node* body = syntax::FnView::of(fn).body.node();
  if (context_.kind == Context::Kind::Trait) {
    if (!body) {
      append_attr(tree, fn, lint_suppress_without_body(tree));
    } else {
      // Must run before `transform_block`, which renames `self` to `__self`. It catches `async fn
      // f() { Self::g() }`, whose signature alone mentions no self.
      has_self |= receiver::has_self_in_block(*body);
      transform_block(tree, host_, context_, sig, *body);
      append_attr(tree, fn, lint_suppress_with_body(tree));
    }
    transform_sig(tree, host_, context_, sig, has_self, body != nullptr);
    return;
  }
  // A declaration without a body is the compiler's to refuse; it gets the
  // signature it would have with one.
  if (body) transform_block(tree, host_, context_, sig, *body);
  // The false keeps Send and Sync bounds on `Self` out of impls, even for a method with a body.
  transform_sig(tree, host_, context_, sig, has_self, false);
  append_attr(tree, fn, lint_suppress_with_body(tree));
}

void note_impl_trait_assoc_type(const Node& member, std::unordered_set<std::string_view>& names) {
  if (!member.is(NodeKind::TypeAlias)) return;
  const syntax::TypeAliasView alias = syntax::TypeAliasView::of(member);
  if (alias.type && alias.type.node()->is(NodeKind::ImplTraitType)) {
    // The set stores a view of the token's text, so the tokens must outlive it.
    names.insert(alias.name.token()->text());
  }
}

}  // namespace quorel::expand
