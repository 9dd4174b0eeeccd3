// The expansion driver: rewrites every `async fn` of a trait or impl.
#pragma once

#include <string_view>
#include <unordered_set>

#include "args/args.h"
#include "expand/context.h"
#include "parse/item.h"
#include "tokens/host.h"

namespace quorel::expand {

// Rewrites the members of one item, each on its own: what a member needs of
// the item is taken from its head (everything before the item list), which
// the rewriting leaves as it is.
class MemberRewriter {
 public:
  // `item` is the Trait or Impl node; `impl_trait_assoc_types` (impl only)
  // must outlive the rewriter.
  MemberRewriter(parse::Item::Kind kind, const syntax::Node& item, const args::Args& args,
                 tokens::Host& host,
                 const std::unordered_set<std::string_view>* impl_trait_assoc_types);

  // Rewrites `member` in place when it is an `async fn`; leaves anything
  // else as it is. Cannot fail.
  void rewrite(syntax::Tree& tree, syntax::Node& member) const;

 private:
  Context context_;
  tokens::Host& host_;
};

// Adds the name of `member` to `names` when it is `type Name = impl Trait;`
// (the `impl` at the outermost level of the type).
void note_impl_trait_assoc_type(const syntax::Node& member,
                                std::unordered_set<std::string_view>& names);

}  // namespace quorel::expand
