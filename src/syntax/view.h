// Typed views: a node's children found by the slot names its layout gives
// them in the node-kind table (node_kinds*.def).
//
//   const FnSigView sig = FnSigView::of(node);
//   if (sig.async_kw) erase(node, sig.async_kw.index());
//   Node* params = sig.params.node();
//
// A layout names a slot by a label in front of an atom (`async_kw:`async`?`);
// the view struct of the kind, `<Kind>View`, has one Slot member per label,
// in the order the labels first appear. gen_views.py writes the structs and
// their readers (views.generated.*) from the table: a reader walks the
// children once, left to right, and fills the slots as syntax::verify's
// matcher would. A view is a value on the stack; it allocates nothing.
//
// A view is a snapshot: an edit of the node's children makes its indices
// stale, so take a new view after one. Asking for the view of a node of
// another kind, or of a node whose children do not match its layout, is a
// defect of the macro and throws syntax::InternalError.
#pragma once

#include <cstdint>

#include "syntax/node.h"

namespace quorel::syntax {

// The children of a node that one slot of its layout holds.
struct Slot {
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t first = kNone;  // index of the first child in the slot
  uint32_t last = kNone;   // index of the last (the same one unless repeated)
  Element front;           // the first child
  Element back;            // the last child

  explicit operator bool() const { return first != kNone; }
  // Exactly one child.
  bool single() const { return first != kNone && first == last; }
  // The first child's index, or Node::npos when the slot is empty.
  size_t index() const { return first == kNone ? Node::npos : first; }
  // One past the last child's index, or Node::npos when the slot is empty.
  size_t end() const { return last == kNone ? Node::npos : size_t{last} + 1; }
  // The first child as a node, or null (empty, or a token).
  Node* node() const { return front.node(); }
  // The first child as a token, or null (empty, or a node).
  const tokens::TokenTree* token() const { return front.node() ? nullptr : front.leaf(); }
};

}  // namespace quorel::syntax

#include "syntax/views.generated.h"
