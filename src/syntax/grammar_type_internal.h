// Helpers shared by the grammar of attributes, paths, types, generics and
// patterns (grammar_attr.cpp ... grammar_pattern.cpp). Not for other areas.
#pragma once

#include <string_view>

#include "syntax/grammar.h"

namespace quorel::syntax::detail {

// ---- token tests ----------------------------------------------------------
bool at_punct(const Parser& p, char ch, size_t ahead = 0);
// `:` that does not start `::`.
bool at_single_colon(const Parser& p, size_t ahead = 0);
// A name a path segment can have: an identifier that is not a keyword (raw
// identifiers included), or `self`, `Self`, `super`, `crate`.
bool is_segment_ident(const tokens::TokenTree* t);
// A binding or field name: a non-keyword identifier other than `_`.
bool at_plain_ident(const Parser& p, size_t ahead = 0);
// Where a path may begin: a segment name, `::`, or `<` (a qualified path).
bool at_path_start(const Parser& p, size_t ahead = 0);
// `!` followed by a delimited group: the bang of a macro invocation.
bool at_macro_bang(const Parser& p);
// A literal, `true`, `false`, or `-` and a literal.
bool at_literal_like(const Parser& p, size_t ahead = 0);
bool can_begin_type(const Parser& p);
bool can_begin_bound(const Parser& p);

// ---- readers ----------------------------------------------------------------
// A type; with `allow_plus` false, one that `+ Bounds` may not extend.
Node* parse_type_with(Parser& p, bool allow_plus);
// Bounds after a first bound the caller read (null: none yet). With
// `allow_plus` false only one bound is read.
Node* parse_bounds_with(Parser& p, Node* bounds, bool allow_plus);
// The rest of a trait bound after its `for<...>` (already in `bound`).
Node* parse_trait_bound_rest(Parser& p, Node* bound);
// `path ! group` — at the `!` after `path`.
Node* parse_macro_call_rest(Parser& p, Node* path);
// A literal, `-literal`, `true`/`false` or a block (`at_const_arg`), as a
// ConstArg holding an expression node.
bool at_const_arg(const Parser& p);
Node* parse_const_arg(Parser& p);
// A LiteralExpr (or UnaryExpr `-` LiteralExpr) at `at_literal_like`.
Node* parse_literal_expr(Parser& p);
// `-> Type` without `+ Bounds` (fn pointers, `Fn()` sugar), or null.
Node* parse_ret_type_no_bounds(Parser& p);

// Moves the children of a wrapper made by Parser::read_invisible into it,
// so that the wrapper becomes the invisible-delimited form of its child.
Node* flatten_invisible(Node* wrapper);

}  // namespace quorel::syntax::detail
