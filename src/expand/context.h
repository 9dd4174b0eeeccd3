// What the rewriting of one function knows about the enclosing trait or impl.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "args/args.h"
#include "syntax/node.h"

namespace quorel::expand {

struct Context {
  enum class Kind { Trait, Impl };
  Kind kind;
  // The trait's or impl's GenericParams; its where clause is not needed.
  const syntax::Node* generics;
  // Trait: the supertrait Bounds, or null when none are written.
  const syntax::Node* supertraits = nullptr;
  // Impl: names of the associated types declared as `impl Trait`.
  const std::unordered_set<std::string_view>* impl_trait_assoc_types = nullptr;
  // The attribute's arguments, the same for every function of the item.
  args::Args args;

  // The lifetime parameters of `generics` whose name is among `used`, in
  // declaration order, each once; the list, and the work, in `tree`'s arena.
  std::vector<const syntax::Node*, syntax::ArenaAllocator<const syntax::Node*>> lifetimes(
      syntax::Tree& tree,
      const std::vector<syntax::Node*, syntax::ArenaAllocator<syntax::Node*>>& used) const;
};

// The signature's where clause; a new one (`where` at the call site, no
// predicates) is added at the end of the signature when it has none.
syntax::Node* where_clause_or_default(syntax::Tree& tree, syntax::Node& sig);

}  // namespace quorel::expand
