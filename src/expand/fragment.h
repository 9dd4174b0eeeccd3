// Reading generated tokens back as nodes. Generated code always parses: a
// fragment that does not is an internal defect.
#pragma once

#include <vector>

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::expand {

syntax::Node* parse_type_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens);
syntax::Node* parse_pattern_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens);
syntax::Node* parse_ret_type_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens);
// One where predicate, one generic parameter, one outer attribute.
syntax::Node* parse_where_predicate_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens);
syntax::Node* parse_generic_param_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens);
syntax::Node* parse_attribute_fragment(syntax::Tree& tree, const tokens::TokenStream& tokens);
// The statements of a block body, without braces.
std::vector<syntax::Element> parse_stmts_fragment(syntax::Tree& tree,
                                                  const tokens::TokenStream& tokens);

}  // namespace quorel::expand
