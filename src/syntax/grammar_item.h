// Pieces shared by the item readers (grammar_item*.cpp); not an entry point
// of the grammar. Every `read_*` function continues an item node whose
// leading Attr and Visibility children the dispatcher already placed, and
// returns that node, or null with the error recorded.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/grammar.h"

namespace quorel::syntax::item {

// Where an item list sits; it decides which items may appear and how a few
// of them are read.
enum class Context {
  Module,  // a file, a `mod { }`, a block
  Trait,   // parameters may lack a pattern (`fn f(u8);`)
  Impl,    // items without a value become Verbatim nodes
  Extern,  // `extern { }` blocks
};

// Any item of `ctx`, with its outer attributes.
Node* parse_item_in(Parser& p, Context ctx);
// `{ InnerAttr* items }`
Node* parse_item_list(Parser& p, Context ctx);
// `{ InnerAttr*`, the list left open for its items (see enter_item_list).
Node* open_item_list(Parser& p);

// ---- lookahead (offsets are in tokens from the cursor) --------------------
// `const? async? (unsafe|safe)? (extern "abi"?)? fn` starts at `ahead`.
bool at_fn_start(const Parser& p, size_t ahead);
// `const? unsafe? auto? trait` starts at `ahead`.
bool at_trait_start(const Parser& p, size_t ahead);
// `const? unsafe? impl` starts at `ahead`.
bool at_impl_start(const Parser& p, size_t ahead);
// `default` used as the specialization qualifier, not as a name.
bool at_defaultness(const Parser& p, size_t ahead);
// An identifier that may start or continue a path: a non-keyword, or one of
// `self`, `super`, `crate`, `Self`.
bool at_path_ident(const Parser& p, size_t ahead);

// ---- small readers ----------------------------------------------------------
// Records "expected <what>", or, at a word that is a keyword only since the
// 2018 edition (`async`, `await`, `dyn`, `try`), says so.
std::nullptr_t expected_name(Parser& p, std::string_view what);
// The name of an item: an identifier that is not a keyword.
bool read_name(Parser& p, Node* into);
// A name or `_` (`const _`, `as _`).
bool read_name_or_underscore(Parser& p, Node* into);
// `extern "abi"?` as an Abi node.
Node* read_abi(Parser& p);
// `::? ident (:: ident)*` as a Path of PathSegment nodes without generic
// arguments: the paths of `use` trees and macro invocations.
Node* read_simple_path(Parser& p);
// `path ! ident? group` as a MacroCall.
Node* read_macro_call(Parser& p);
// Appends `node` to `into` unless it is null; false when it is null because
// the reader failed.
bool push_optional(Parser& p, Node* into, Node* node);

// ---- item readers -------------------------------------------------------------
Node* read_fn(Parser& p, Node* fn, Context ctx);
Node* read_fn_sig(Parser& p, Context ctx);
Node* read_struct(Parser& p, Node* node);  // Struct or Union
Node* read_enum(Parser& p, Node* node);
Node* read_trait(Parser& p, Node* node);
Node* read_impl(Parser& p, Node* node);
// The same up to the item list, at which the parser then stands; a trait
// alias, which has none, is read whole and leaves `has_item_list` false.
Node* read_trait_head(Parser& p, Node* node, bool& has_item_list);
Node* read_impl_head(Parser& p, Node* node);
Node* read_mod(Parser& p, Node* node);
Node* read_use(Parser& p, Node* node);
Node* read_const(Parser& p, Node* node);
Node* read_static(Parser& p, Node* node);
Node* read_type_alias(Parser& p, Node* node);
Node* read_extern_crate(Parser& p, Node* node);
Node* read_extern_block(Parser& p, Node* node);
Node* read_macro_item(Parser& p, Node* node);
Node* read_decl_macro(Parser& p, Node* node);  // `macro name(...) { ... }`

}  // namespace quorel::syntax::item
