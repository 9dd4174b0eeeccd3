// Reading generated tokens back as syntax nodes: what skeletons (skeleton.h)
// parse their templates with.
//
//   Node* type = parse_as(tree, stream, syntax::parse_type, "type");
//
// The whole-input rule applies: the fragment must be exactly one construct.
// Generated code that does not parse is a defect of the macro, not of its
// user, so failures throw syntax::InternalError naming the fragment.
#pragma once

#include <string_view>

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

}  // namespace quorel::builder
