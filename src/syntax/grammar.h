// Entry points of the Rust grammar. Each reads one construct at the cursor
// and returns its node (layouts in node_kinds.def), or null with the error
// recorded in the parser. The implementations are split by area:
//   grammar_attr.cpp    attributes, visibility
//   grammar_path.cpp    paths, generic arguments, lifetimes
//   grammar_type.cpp    types, bounds, generic parameters, where clauses
//   grammar_pattern.cpp patterns
//   grammar_expr*.cpp   expressions, blocks, statements
//   grammar_item*.cpp   items, trait and impl items, signatures, files
#pragma once

#include "syntax/parser.h"

namespace quorel::syntax {

// ---- attributes and visibility ------------------------------------------
// Reads `#[...]` attributes (outer, or inner `#![...]`) into `into`.
bool parse_outer_attrs(Parser& p, Node* into);
bool parse_inner_attrs(Parser& p, Node* into);
// A visibility, or null without error when there is none (`p.failed()`
// tells the two apart).
Node* parse_visibility(Parser& p);

// ---- paths ---------------------------------------------------------------
enum class PathStyle {
  Type,        // generic arguments without `::` (`Vec<u8>`), `Fn(A) -> B`
  Expression,  // generic arguments only after `::` (`Vec::<u8>::new`)
  Plain,       // no generic arguments (`use` paths, attribute paths)
};
Node* parse_path(Parser& p, PathStyle style);
Node* parse_lifetime(Parser& p);
Node* parse_generic_args(Parser& p);  // at `<` or `::<`

// ---- types ---------------------------------------------------------------
Node* parse_type(Parser& p);
// A type that may not be followed by `+ Bounds` (a reference's referent, a
// pointer's pointee, the return type of a fn pointer, `as` casts).
Node* parse_type_no_bounds(Parser& p);
// `-> Type`, or null without error when absent.
Node* parse_ret_type(Parser& p);
// A `+`-separated bound list (possibly empty).
Node* parse_bounds(Parser& p);
// `<...>` when present; always returns a GenericParams node (maybe empty).
Node* parse_generic_params(Parser& p);
// `where ...` when present, else null without error.
Node* parse_where_clause(Parser& p);
Node* parse_for_lifetimes(Parser& p);  // at `for <`

// ---- patterns ------------------------------------------------------------
// A pattern with top-level alternatives (`A | B`), as in `let`, `match`.
Node* parse_pattern(Parser& p);
// A pattern without top-level `|`, as in fn and closure parameters.
Node* parse_pattern_no_top_alt(Parser& p);

// ---- expressions ---------------------------------------------------------
Node* parse_expr(Parser& p);
// An expression in which a struct literal may not appear at the top level
// (`if`, `while`, `match`, `for` heads).
Node* parse_expr_no_struct(Parser& p);
Node* parse_block(Parser& p);  // `{ ... }`
// One statement, an item included; null at the end of the block without error.
Node* parse_stmt(Parser& p);

// ---- items ---------------------------------------------------------------
Node* parse_file(Parser& p);  // inner attributes, then items up to the end
Node* parse_item(Parser& p);  // any item, with its outer attributes
// True when an item (not an expression) begins at the cursor, looking past
// outer attributes and visibility. Statement parsing asks this first; macro
// invocations are classified by the statement reader itself.
bool at_item_start(const Parser& p);
// A trait definition or an impl, from just after its outer attributes (which
// the caller read); the nodes have no attributes of their own.
Node* parse_trait(Parser& p);
Node* parse_impl(Parser& p);
// The same up to the item list, whose `{` the parser then stands at; a
// trait alias (`trait A = B;`), which has none, is read whole and leaves
// `has_item_list` false.
Node* parse_trait_head(Parser& p, bool& has_item_list);
Node* parse_impl_head(Parser& p);
// Enters the item list at the cursor and reads its inner attributes. Its
// items are then read one at a time with parse_trait_item or
// parse_impl_item until `at_end`, and `leave` ends it.
Node* enter_item_list(Parser& p);
Node* parse_trait_item(Parser& p);
// An impl item; an item the tree cannot represent (a fn without a body, among
// others) becomes a Verbatim node holding its tokens.
Node* parse_impl_item(Parser& p);
// `const? async? unsafe? extern "abi"? fn name<...>(...) -> R where ...`
Node* parse_fn_sig(Parser& p);

}  // namespace quorel::syntax
