/*
 * Rewrites a parsed trait or impl in its own tree, in two passes for an impl: gather associated
 * type names, then rewrite each member node.
 */
#include "expand/expand_test_util.h"

#include <string_view>
#include <unordered_set>

#include "expand/expand.h"
#include "syntax/view.h"

namespace quorel::expand {

using syntax::Element;
using syntax::Node;

void expand(parse::Item& item, const args::Args& args, tokens::Host& host) {
  const bool is_trait = item.kind == parse::Item::Kind::Trait;
  Node* list = is_trait ? syntax::TraitView::of(*item.node).items.node()
                        : syntax::ImplView::of(*item.node).items.node();
  // A trait alias (`trait A = B;`) has no items, so nothing to rewrite.
  if (!list) return;
  std::unordered_set<std::string_view> assoc;
  if (!is_trait) {
    // This pass finishes before any member is rewritten, so a function may precede the associated
    // type it relies on.
    for (const Element& e : list->children) {
      if (e.node()) note_impl_trait_assoc_type(*e.node(), assoc);
    }
  }
  // Null marks a trait, as distinct from an impl whose set stayed empty.
  const MemberRewriter rewriter(item.kind, *item.node, args, host, is_trait ? nullptr : &assoc);
  for (Element& e : list->children) {
    if (e.node()) rewriter.rewrite(*item.tree, *e.node());
  }
}

}  // namespace quorel::expand
