/*
 * Parses generated tokens into nodes of the caller's tree, with one function for each kind of
 * fragment. They all go through parse_or_die, which stops with an internal error when the tokens
 * do not parse. A predicate, a generic parameter or an attribute is read as part of a larger node,
 * and first_node then takes it out of that wrapper.
 */
#include "expand/fragment.h"

#include <string>

#include "syntax/dump.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"

namespace quorel::expand {

using syntax::Node;
using syntax::NodeKind;
using syntax::Parser;

namespace {

// `what` only names the fragment in the message, next to the parser's error and a dump of the
// tokens. internal_error must not return, as the result is dereferenced after it.
template <typename Read>
Node* parse_or_die(syntax::Tree& tree, const tokens::TokenStream& tokens, const char* what,
                   Read read) {
  syntax::Result<Node*> node = syntax::parse_all(tokens, tree, read);
  if (!node) {
    syntax::internal_error(std::string("generated ") + what + " does not parse (" +
                           node.error().message + "): " + syntax::dump_tokens(tokens));
  }
  return *node;
}

// The first child node of `node`.
Node* first_node(Node* node, const char* what) {
  for (syntax::Element& e : node->children) {
    if (e.node) return e.node;
  }
  syntax::internal_error(std::string("generated ") + what + " is empty");
}

}  // namespace

Node* parse_type_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens) {
  return parse_or_die(tree, tokens, "type", [](Parser& p) { return syntax::parse_type(p); });
}

Node* parse_pattern_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens) {
  return parse_or_die(tree, tokens, "pattern",
                      [](Parser& p) { return syntax::parse_pattern_no_top_alt(p); });
}

Node* parse_ret_type_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens) {
  return parse_or_die(tree, tokens, "return type", [](Parser& p) -> Node* {
    // A return type is optional in the grammar, so its parser can give null without an error; here
    // that has to be a failure.
    Node* ret = syntax::parse_ret_type(p);
    return ret ? ret : p.expected("`->`");
  });
}

Node* parse_where_predicate_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens) {
  // `T: Clone` is read as `where T: Clone`; the keyword is a token, so the first child node is the
  // predicate.
  tokens::TokenStreamBuilder clause;
  clause.push_ident("where", tokens::Span::call_site());
  clause.append(tokens);
  Node* where = parse_or_die(tree, clause.finish(), "where predicate", [](Parser& p) -> Node* {
    Node* w = syntax::parse_where_clause(p);
    return w ? w : p.expected("`where`");
  });
  return first_node(where, "where predicate");
}

Node* parse_generic_param_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens) {
  tokens::TokenStreamBuilder list;
  list.push(tokens::TokenTree::punct('<', tokens::Spacing::Alone, tokens::Span::call_site()));
  list.append(tokens);
  list.push(tokens::TokenTree::punct('>', tokens::Spacing::Alone, tokens::Span::call_site()));
  Node* params = parse_or_die(tree, list.finish(), "generic parameter",
                              [](Parser& p) { return syntax::parse_generic_params(p); });
  return first_node(params, "generic parameter");
}

Node* parse_attribute_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens) {
  Node* holder = parse_or_die(tree, tokens, "attribute", [](Parser& p) -> Node* {
    // The attribute parser adds to a node it is given, so a scratch node collects the result.
    Node* scratch = p.make(NodeKind::Verbatim);
    return syntax::parse_outer_attrs(p, scratch) ? scratch : nullptr;
  });
  return first_node(holder, "attribute");
}

std::vector<syntax::Element> parse_stmts_fragment(syntax::Tree& tree,
                                                  const tokens::TokenStream& tokens) {
  Node* holder = parse_or_die(tree, tokens, "statements", [](Parser& p) -> Node* {
    Node* scratch = p.make(NodeKind::Verbatim);
    while (Node* stmt = syntax::parse_stmt(p)) scratch->children.emplace_back(stmt);
    // A null statement ends the loop at the end of the tokens and on an error alike; failed()
    // tells the two apart.
    return p.failed() ? nullptr : scratch;
  });
  return std::move(holder->children);
}

}  // namespace quorel::expand
