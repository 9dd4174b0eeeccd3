#include "builder/parse_back.h"

#include <string>

#include "syntax/dump.h"
#include "syntax/grammar.h"

namespace quorel::builder {

using syntax::Node;
using syntax::NodeKind;
using syntax::Parser;
using syntax::Tree;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

// The only child node of `node`, or null when it has none or several.
Node* only_child_node(const Node& node) {
  Node* found = nullptr;
  for (const syntax::Element& e : node.children) {
    if (!e.node) continue;
    if (found) return nullptr;
    found = e.node;
  }
  return found;
}

// `stream` after `first` (and before `last`, when given).
TokenStream wrapped(TokenTree first, const TokenStream& stream, const TokenTree* last = nullptr) {
  tokens::TokenStreamBuilder out;
  out.trees().reserve(stream.size() + 2);
  out.push(std::move(first));
  out.append(stream);
  if (last) out.push(*last);
  return out.finish();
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
    if (!stmt) return p.failed() ? nullptr : scratch;
    scratch->children.emplace_back(stmt);
  }
  return scratch;
}

Node* parse_type_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_type, "type");
}

Node* parse_pattern_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_pattern_no_top_alt, "pattern");
}

Node* parse_expr_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_expr, "expression");
}

Node* parse_block_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_block, "block");
}

std::vector<Node*> parse_stmts_from(Tree& tree, const TokenStream& stream) {
  Node* list = parse_as(tree, stream, parse_stmt_list, "statements");
  std::vector<Node*> stmts;
  stmts.reserve(list->children.size());
  for (const syntax::Element& e : list->children) stmts.push_back(e.node);
  return stmts;
}

Node* parse_bounds_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_bounds, "bounds");
}

Node* parse_bound_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, parse_one_bound, "bound");
}

Node* parse_where_predicate_from(Tree& tree, const TokenStream& stream) {
  TokenStream clause = wrapped(TokenTree::ident("where", Span::call_site()), stream);
  Node* where = parse_as(tree, clause, syntax::parse_where_clause, "where predicate");
  Node* predicate = where ? only_child_node(*where) : nullptr;
  if (!predicate) {
    generated_code_error("where predicate",
                         syntax::Error::at("expected exactly one predicate", Span::call_site()),
                         stream);
  }
  return predicate;
}

Node* parse_generic_param_from(Tree& tree, const TokenStream& stream) {
  const TokenTree close = TokenTree::punct('>', Spacing::Alone, Span::call_site());
  TokenStream params =
      wrapped(TokenTree::punct('<', Spacing::Alone, Span::call_site()), stream, &close);
  Node* list = parse_as(tree, params, syntax::parse_generic_params, "generic parameter");
  Node* param = only_child_node(*list);
  if (!param) {
    generated_code_error("generic parameter",
                         syntax::Error::at("expected exactly one parameter", Span::call_site()),
                         stream);
  }
  return param;
}

Node* parse_generic_params_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_generic_params, "generic parameters");
}

Node* parse_attr_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, parse_one_attr, "attribute");
}

Node* parse_item_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_item, "item");
}

Node* parse_trait_item_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_trait_item, "trait item");
}

Node* parse_impl_item_from(Tree& tree, const TokenStream& stream) {
  return parse_as(tree, stream, syntax::parse_impl_item, "impl item");
}

}  // namespace quorel::builder
