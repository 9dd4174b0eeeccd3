/*
 * Reads single bounds, single attributes and statement lists, and reports generated code that does
 * not parse. The single-construct readers let the grammar read a whole list, then accept it only
 * if it holds one node.
 */
#include "builder/parse_back.h"

#include <string>

#include "syntax/dump.h"
#include "syntax/grammar.h"

namespace quorel::builder {

using syntax::Node;
using syntax::NodeKind;
using syntax::Parser;
using tokens::TokenStream;

namespace {

// The only child node of `node`, or null when it has none or several.
Node* only_child_node(const Node& node) {
  Node* found = nullptr;
  for (const syntax::Element& e : node.children) {
    // Bare tokens, such as the `+` between bounds, are not counted.
    if (!e.node()) continue;
    if (found) return nullptr;
    found = e.node();
  }
  return found;
}

}  // namespace

void generated_code_error(std::string_view what, const syntax::Error& error,
                          const TokenStream& stream) {
  std::string message = "generated ";
  message += what;
  message += " does not parse (";
  message += error.message;
  message += "): ";
  message += syntax::dump_tokens(stream);
  syntax::internal_error(std::move(message));
}

Node* parse_one_bound(Parser& p) {
  Node* bounds = syntax::parse_bounds(p);
  if (!bounds) return nullptr;
  Node* bound = only_child_node(*bounds);
  // `Send + Sync` parses as a list but holds two nodes, so it fails here.
  return bound ? bound : p.fail("expected exactly one bound");
}

Node* parse_one_attr(Parser& p) {
  Node* scratch = p.make(NodeKind::Verbatim);
  if (!syntax::parse_outer_attrs(p, scratch)) return nullptr;
  Node* attr = only_child_node(*scratch);
  return attr ? attr : p.fail("expected exactly one attribute");
}

Node* parse_stmt_list(Parser& p) {
  Node* scratch = p.make(NodeKind::Verbatim);
  while (!p.at_end()) {
    Node* stmt = syntax::parse_stmt(p);
    // A null statement without a recorded failure ends the list and keeps what was read so far.
    if (!stmt) return p.failed() ? nullptr : scratch;
    scratch->children.emplace_back(p.tree(), stmt);
  }
  return scratch;
}

}  // namespace quorel::builder
