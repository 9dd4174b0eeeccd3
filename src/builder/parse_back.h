// Reading generated tokens back as syntax nodes.
//
//   Node* ty = parse_type_from(tree, quote("Pin<Box<dyn Future<Output = #out> + Send>>",
//                                          {{"out", out}}));
//   Node* pred = parse_where_predicate_from(tree, quote("#ty: 'quorel", {{"ty", ty}}));
//
// Each reader applies the whole-input rule: the fragment must be exactly one
// construct. Generated code that does not parse is a defect of the macro, not
// of its user, so failures throw syntax::InternalError naming the fragment.
#pragma once

#include <string_view>
#include <vector>

#include "syntax/node.h"
#include "syntax/parse_all.h"
#include "syntax/parser.h"
#include "tokens/token.h"

namespace quorel::builder {

[[noreturn]] void generated_code_error(std::string_view what, const syntax::Error& error,
                                       const tokens::TokenStream& stream);

// Generated code wraps pieces of the input, which parsed within
// kStackBudget, in a few levels of its own; it may use that much more stack,
// so that input the parser accepted never fails to parse back.
inline constexpr size_t kGeneratedStackBudget = syntax::kStackBudget + (size_t{1} << 18);

// Reads all of `stream` with `read` (a grammar entry point, or any callable
// from Parser& to Node*).
template <typename Read>
syntax::Node* parse_as(syntax::Tree& tree, const tokens::TokenStream& stream, Read read,
                       std::string_view what = "fragment") {
  syntax::Result<syntax::Node*> result =
      syntax::parse_all(stream, tree, read, kGeneratedStackBudget);
  if (!result) generated_code_error(what, result.error(), stream);
  return *result;
}

// ---- readers for constructs that grammar.h reads only inside others -------
// Each returns null with an error recorded in the parser on failure.

// Exactly one bound (a TraitBound, ParenBound, Lifetime or UseBound node).
syntax::Node* parse_one_bound(syntax::Parser& p);
// Exactly one outer attribute (an Attr node).
syntax::Node* parse_one_attr(syntax::Parser& p);
// Statements up to the end of the input, as the children of a scratch node.
syntax::Node* parse_stmt_list(syntax::Parser& p);

// ---- whole-fragment readers ------------------------------------------------

syntax::Node* parse_type_from(syntax::Tree& tree, const tokens::TokenStream& stream);
// A pattern without top-level `|`, as fn parameters take.
syntax::Node* parse_pattern_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_expr_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_block_from(syntax::Tree& tree, const tokens::TokenStream& stream);
std::vector<syntax::Node*> parse_stmts_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_bounds_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_bound_from(syntax::Tree& tree, const tokens::TokenStream& stream);
// One predicate, written without `where` (a TypePredicate or LifetimePredicate).
syntax::Node* parse_where_predicate_from(syntax::Tree& tree, const tokens::TokenStream& stream);
// One generic parameter, written without `<` `>`.
syntax::Node* parse_generic_param_from(syntax::Tree& tree, const tokens::TokenStream& stream);
// `<...>`, as a GenericParams node.
syntax::Node* parse_generic_params_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_attr_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_item_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_trait_item_from(syntax::Tree& tree, const tokens::TokenStream& stream);
syntax::Node* parse_impl_item_from(syntax::Tree& tree, const tokens::TokenStream& stream);

}  // namespace quorel::builder
