// Typed access to the nodes the macro reads and edits, following the child
// layouts of node_kinds*.def.
#pragma once

#include <string_view>
#include <vector>

#include "syntax/node.h"

namespace quorel::syntax {

// ---- generic helpers -------------------------------------------------------

// The attribute nodes at the front of `node` (outer attributes of an item,
// parameter or generic parameter).
std::vector<Node*> leading_attrs(const Node& node);
// Index just after the leading attributes.
size_t after_attrs(const Node& node);
// The child nodes of a comma- or plus-separated list, skipping separators
// and any other tokens.
std::vector<Node*> list_items(const Node& list);
// Appends `item` to a separated list: when the list already has an element
// without a separator after it, a `sep` token at `span` goes first. In a
// generic parameter list the item goes before a closing `>`.
void append_separated(Tree& tree, Node& list, Element item, char sep, tokens::Span span);

// ---- attributes ------------------------------------------------------------

// The attribute's path (a Path node), or null.
Node* attr_path(const Node& attr);
// True when the path is exactly the identifier `name`: no leading `::`, one
// segment, no generic arguments.
bool path_is_ident(const Node& path, std::string_view name);

// ---- paths -------------------------------------------------------------------

std::vector<Node*> path_segments(const Node& path);
Node* path_qself(const Node& path);
bool path_has_leading_colon(const Node& path);
// The identifier token of a segment.
const tokens::TokenTree& segment_ident(const Node& segment);
// The segment's generic arguments (GenericArgs or ParenArgs), or null.
Node* segment_args(const Node& segment);

// ---- functions ----------------------------------------------------------------

// The FnSig of a Fn node.
Node* fn_sig(const Node& fn);
// The body Block of a Fn node, or null for a declaration.
Node* fn_body(const Node& fn);

size_t sig_async_index(const Node& sig);  // npos when not async
size_t sig_fn_index(const Node& sig);
size_t sig_name_index(const Node& sig);
Node* sig_generics(const Node& sig);
Node* sig_params(const Node& sig);
Node* sig_ret(const Node& sig);    // RetType or null
Node* sig_where(const Node& sig);  // WhereClause or null

// The parameters of a ParamList: SelfParam, Param and Variadic nodes.
std::vector<Node*> params(const Node& param_list);
// The first parameter when it is a receiver, or null.
Node* receiver(const Node& sig);

// ---- receivers ---------------------------------------------------------------

enum class ReceiverKind { Value, Reference, Typed };
ReceiverKind receiver_kind(const Node& self_param);
// Index of the `self` token.
size_t receiver_self_index(const Node& self_param);
// The binding `mut` of `mut self` / `mut self: T` (npos if none).
size_t receiver_binding_mut_index(const Node& self_param);
// The `mut` of `&mut self` (npos if none).
size_t receiver_reference_mut_index(const Node& self_param);
// The type of a typed receiver, or null.
Node* receiver_type(const Node& self_param);

// ---- typed parameters ----------------------------------------------------------

// The pattern of a Param (null for a pattern-less 2015-style parameter).
Node* param_pattern(const Node& param);
// Index of the pattern child (npos if none).
size_t param_pattern_index(const Node& param);
Node* param_type(const Node& param);

// ---- generics ------------------------------------------------------------------

std::vector<Node*> generic_params(const Node& generics);
bool generics_has_open(const Node& generics);
bool generics_has_close(const Node& generics);

// The Lifetime node of a LifetimeParam.
Node* lifetime_param_lifetime(const Node& param);
// Index of the `:` that introduces the bounds (npos if none).
size_t param_colon_index(const Node& param);

// ---- lifetimes and types ------------------------------------------------------

// The identifier text of a Lifetime node (`a` for `'a`).
std::string_view lifetime_name(const Node& lifetime);
tokens::Span lifetime_span(const Node& lifetime);

// The last child node: a reference's referent, a parameter's type, ...
Node* last_node(const Node& node);

}  // namespace quorel::syntax
