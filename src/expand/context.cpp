/*
 * Answers two needs of signature rewriting: which of the enclosing generics' lifetimes a function
 * uses, and where to add predicates. New lists and nodes are built through the expansion's tree,
 * so they must not outlive it.
 */
#include "expand/context.h"

#include <algorithm>

#include "syntax/ast.h"
#include "syntax/view.h"

namespace quorel::expand {

using syntax::Node;
using syntax::NodeKind;

std::vector<const Node*, syntax::ArenaAllocator<const Node*>> Context::lifetimes(
    syntax::Tree& tree, const std::vector<Node*, syntax::ArenaAllocator<Node*>>& used) const {
  std::vector<const Node*, syntax::ArenaAllocator<const Node*>> out(
      syntax::ArenaAllocator<const Node*>(tree.arena()));
  if (!generics || used.empty()) return out;
  // The names, sorted, so that each parameter costs a binary search.
  std::vector<std::string_view, syntax::ArenaAllocator<std::string_view>> names(
      syntax::ArenaAllocator<std::string_view>(tree.arena()));
  names.reserve(used.size());
  // Duplicates are harmless, as the names are only searched. With `<'b, 'a, T>` and `'a` used
  // twice, the loop below skips `'b` and `T` and adds `'a` once.
  for (const Node* lifetime : used) names.push_back(syntax::lifetime_name(*lifetime));
  std::sort(names.begin(), names.end());
  for (const Node* param : syntax::list_items(*generics)) {
    if (!param->is(NodeKind::LifetimeParam)) continue;
    const Node* lifetime = syntax::LifetimeParamView::of(*param).lifetime.node();
    if (std::binary_search(names.begin(), names.end(), syntax::lifetime_name(*lifetime))) {
      out.push_back(param);
    }
  }
  return out;
}

Node* where_clause_or_default(syntax::Tree& tree, Node& sig) {
  if (Node* existing = syntax::FnSigView::of(sig).where_clause.node()) return existing;
  Node* clause = tree.make(NodeKind::WhereClause);
  clause->children.push_back(
      tree, tree.leaf(tokens::TokenTree::ident("where", tokens::Span::call_site())));
  // Appending is enough because Rust puts the where clause last in a signature, after the return
  // type.
  sig.children.emplace_back(tree, clause);
  return clause;
}

}  // namespace quorel::expand
