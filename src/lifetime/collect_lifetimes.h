// Naming the lifetimes a signature's inputs leave unnamed.
#pragma once

#include <vector>

#include "syntax/node.h"
#include "tokens/host.h"

namespace quorel::lifetime {

// Walks receivers and parameter types, giving every reference without a
// lifetime and every `'_` a fresh `'life0`, `'life1`, ... in place, at the
// span of the `&` or `'_` it stands for. Lifetime arguments and trait-object
// lifetime bounds count; `impl Trait` bounds, `for<...>` binders and the
// expressions inside types (array lengths, const arguments) do not.
class CollectLifetimes {
 public:
  // In the tree's arena, like the nodes they list.
  using Lifetimes = std::vector<syntax::Node*, syntax::ArenaAllocator<syntax::Node*>>;

  CollectLifetimes(syntax::Tree& tree, tokens::Host& host)
      : elided(syntax::ArenaAllocator<syntax::Node*>(tree.arena())),
        explicit_lifetimes(syntax::ArenaAllocator<syntax::Node*>(tree.arena())),
        tree_(tree),
        host_(host) {}

  // The lifetimes created, in creation order.
  Lifetimes elided;
  // The named lifetimes met, in visiting order, duplicates kept.
  Lifetimes explicit_lifetimes;

  // A `self` parameter: its attributes, then its receiver form.
  void visit_receiver(syntax::Node& self_param);
  // A parameter's type. The same walk gives every `impl Trait` in it the
  // `'quorel` bound (see bound_impl_trait_at).
  void visit_type(syntax::Node& type);

  // A new lifetime named after the count of `elided`, at `span`.
  syntax::Node* next_lifetime(tokens::Span span);
  // Visits `lifetime`, the lifetime of the `&` at `amp_index` of `node`;
  // when there is none (null), fills the slot after the `&`.
  void visit_opt_lifetime(syntax::Node& node, size_t amp_index, syntax::Node* lifetime);
  // Replaces a `'_` in place, or records a named lifetime.
  void visit_lifetime(syntax::Node& lifetime);

 private:
  syntax::Tree& tree_;
  tokens::Host& host_;
};

}  // namespace quorel::lifetime
