// What the generated readers of the views (views.generated.cpp) test and
// fill as they walk a node's children; nothing else needs it.
#pragma once

#include <cstdint>

#include "syntax/keywords.h"
#include "syntax/node.h"
#include "syntax/node_class.h"
#include "syntax/view.h"

namespace quorel::syntax::view_scan {

inline bool in(const Element& e, Family family) {
  const Node* node = e.node();
  return node && in_family(node->kind, family);
}
inline bool ident(const Element& e) {
  const tokens::TokenTree* t = e.leaf();
  return t && t->is_ident();
}
// An identifier that can name something: raw, or neither a reserved keyword
// nor `_`.
inline bool name(const Element& e) {
  const tokens::TokenTree* t = e.leaf();
  return t && t->is_ident() && (t->raw() || (t->text() != "_" && !is_reserved_keyword(t->text())));
}
inline bool literal(const Element& e) {
  const tokens::TokenTree* t = e.leaf();
  return t && t->is_literal();
}
inline bool punct(const Element& e) {
  const tokens::TokenTree* t = e.leaf();
  return t && t->is_punct();
}
inline bool group(const Element& e) {
  const tokens::TokenTree* t = e.leaf();
  return t && t->is_group();
}

// Puts child `i` in a slot that holds one child.
inline void one(Slot& slot, uint32_t i, Element e) {
  slot.first = slot.last = i;
  slot.front = slot.back = e;
}
// Adds child `i` to a slot that may hold several.
inline void more(Slot& slot, uint32_t i, Element e) {
  if (slot.first == Slot::kNone) {
    slot.first = i;
    slot.front = e;
  }
  slot.last = i;
  slot.back = e;
}

// The defects: a view of `node` asked as a view of `kind`, and children
// outside their layout. Both throw InternalError.
[[noreturn]] void wrong_kind(const Node& node, NodeKind kind);
[[noreturn]] void mismatch(const Node& node);

}  // namespace quorel::syntax::view_scan
