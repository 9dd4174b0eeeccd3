// Helpers over the nodes the macro reads and edits that no single layout
// slot answers: attribute runs, separated lists, and a few questions about
// paths, signatures and lifetimes. A node's children by name are its view
// (syntax/view.h).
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

// ---- paths, signatures, lifetimes -------------------------------------------

// True when the path is exactly the identifier `name`: no leading `::`, one
// segment, no generic arguments.
bool path_is_ident(const Node& path, std::string_view name);

// The first parameter of a FnSig when it is a receiver, or null.
Node* receiver(const Node& sig);

// The identifier text of a Lifetime node (`a` for `'a`).
std::string_view lifetime_name(const Node& lifetime);
// The span of a Lifetime node: its apostrophe's.
tokens::Span lifetime_span(const Node& lifetime);

}  // namespace quorel::syntax
