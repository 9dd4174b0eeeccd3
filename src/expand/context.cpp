#include "expand/context.h"

#include "syntax/ast.h"
#include "syntax/view.h"

namespace quorel::expand {

using syntax::Node;
using syntax::NodeKind;

std::vector<const Node*> Context::lifetimes(
    const std::vector<Node*, syntax::ArenaAllocator<Node*>>& used) const {
  if (!generics || used.empty()) return {};
  std::unordered_set<std::string_view> names;
  for (const Node* lifetime : used) names.insert(syntax::lifetime_name(*lifetime));
  std::vector<const Node*> out;
  for (const Node* param : syntax::list_items(*generics)) {
    if (!param->is(NodeKind::LifetimeParam)) continue;
    const Node* lifetime = syntax::LifetimeParamView::of(*param).lifetime.node();
    if (names.count(syntax::lifetime_name(*lifetime))) out.push_back(param);
  }
  return out;
}

Node* where_clause_or_default(syntax::Tree& tree, Node& sig) {
  if (Node* existing = syntax::FnSigView::of(sig).where_clause.node()) return existing;
  Node* clause = tree.make(NodeKind::WhereClause);
  clause->children.push_back(
      tree.leaf(tokens::TokenTree::ident("where", tokens::Span::call_site())));
  sig.children.emplace_back(clause);
  return clause;
}

}  // namespace quorel::expand
