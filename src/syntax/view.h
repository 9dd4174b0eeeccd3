// Typed views: a node's children found by the slot names its layout gives
// them in the node-kind table (node_kinds*.def).
//
//   const FnSigView sig = FnSigView::of(node);
//   if (sig.async_kw) erase(node, sig.async_kw.index());
//   Node* params = sig.params.node();
//
// A layout names a slot by a label in front of an atom (`async_kw:`async`?`),
// and the kind's QUOREL_SLOTS entry lists its slots; the view struct of the
// kind, `<Kind>View`, has one Slot member per entry. A view is computed in
// one pass over the children by the same matcher that syntax::verify runs,
// over the same compiled layouts, so a view and the verifier cannot disagree
// about a layout. A view is a value on the stack; it allocates nothing.
//
// A view is a snapshot: an edit of the node's children makes its indices
// stale, so take a new view after one. Asking for the view of a node of
// another kind, or of a node whose children do not match its layout, is a
// defect of the macro and throws syntax::InternalError.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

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

// Fills `slots[0..count)`, which come empty (as a Slot constructs), from
// the children of `node`, which must be of `kind`, a kind with `count`
// named slots.
void fill_slots(const Node& node, NodeKind kind, Slot* slots, size_t count);

namespace view_detail {

constexpr size_t count_names(std::string_view names) {
  size_t n = 1;
  for (size_t i = 0; i < names.size(); ++i) n += names[i] == ',';
  return n;
}

template <typename View, size_t... I>
View assemble(const Slot* slots, std::index_sequence<I...>) {
  return View{slots[I]...};
}

template <typename View>
View make(const Node& node) {
  constexpr size_t count = count_names(View::kSlotNames);
  Slot slots[count];
  fill_slots(node, View::kKind, slots, count);
  return assemble<View>(slots, std::make_index_sequence<count>{});
}

}  // namespace view_detail

#define QUOREL_NODE(name, family, layout)
#define QUOREL_SLOTS(kind, ...)                                                            \
  struct kind##View {                                                                      \
    static constexpr NodeKind kKind = NodeKind::kind;                                      \
    static constexpr std::string_view kSlotNames = #__VA_ARGS__;                           \
    Slot __VA_ARGS__;                                                                      \
    static kind##View of(const Node& node) { return view_detail::make<kind##View>(node); } \
  };
#include "syntax/node_kinds.def"
#undef QUOREL_SLOTS
#undef QUOREL_NODE

}  // namespace quorel::syntax
