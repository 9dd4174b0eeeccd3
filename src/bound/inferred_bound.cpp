/*
 * Recognizes and prints the `Send` and `Sync` marker bounds. has_bound walks a supertrait list and
 * hands each trait path to path_names, which compares the spelling alone, so a renamed import is
 * not recognized. as_str supplies the name for both matching and printing, which keeps the two in
 * step.
 */
#include "bound/inferred_bound.h"

#include "syntax/view.h"

namespace quorel::bound {

using syntax::Node;
using syntax::NodeKind;

std::string_view as_str(InferredBound bound) {
  return bound == InferredBound::Send ? "Send" : "Sync";
}

bool ident_is(const tokens::TokenTree& ident, InferredBound bound) {
  return ident.is_ident(as_str(bound));
}

// Writes the full path `::core::marker::Send` (or `Sync`), which does not depend on what the
// user's module imports or names `Send`.
void print_bound(InferredBound bound, tokens::TokenStreamBuilder& out) {
  const tokens::Span span = tokens::Span::call_site();
  out.push_op("::", span);
  out.push_ident("core", span);
  out.push_op("::", span);
  out.push_ident("marker", span);
  out.push_op("::", span);
  out.push_ident(as_str(bound), span);
}

namespace {

// The element must hold a path segment node, not one of the `::` tokens between segments; nothing
// here checks it.
const tokens::TokenTree& segment_name(const syntax::Element& segment) {
  return *syntax::PathSegmentView::of(*segment.node()).name.token();
}

// `Send`, or `[::](std|core)::marker::Send`.
bool path_names(const Node& path, InferredBound bound) {
  const syntax::PathView view = syntax::PathView::of(path);
  if (view.qself) return false;
  const syntax::Slot& segments = view.segments;
  if (segments.single()) {
    // `::Send` and `Send<T>` are turned down: only the bare name counts.
    return !view.leading_colon && !syntax::PathSegmentView::of(*segments.node()).args &&
           ident_is(segment_name(segments.front), bound);
  }
  // Segments stand three children apart, the two tokens of `::` between.
  constexpr size_t kStride = 3;
  // Exactly three segments: names at offsets 0, 3 and 6 with two tokens in each gap make 2 * 3 + 1
  // = 7 children. `std::marker::Send` fits, `marker::Send` has 4 and does not.
  if (segments.end() - segments.index() != 2 * kStride + 1) return false;
  const tokens::TokenTree& root = segment_name(segments.front);
  return (root.is_ident("std") || root.is_ident("core")) &&
         segment_name(path.children[segments.index() + kStride]).is_ident("marker") &&
         ident_is(segment_name(segments.back), bound);
}

}  // namespace

// Null stands for a trait without supertraits and gives false.
bool has_bound(const Node* supertraits, InferredBound bound) {
  if (!supertraits) return false;
  for (const syntax::Element& e : supertraits->children) {
    const Node* b = e.node();
    // Elements without a node are plain tokens, such as the `+` between bounds.
    if (!b) continue;
    // `(Send)` counts as `Send`, so the parentheses are taken off before the kind is tested.
    if (b->is(NodeKind::ParenBound)) b = syntax::ParenBoundView::of(*b).bound.node();
    if (!b->is(NodeKind::TraitBound)) continue;  // lifetimes, `use<..>`
    if (path_names(*syntax::TraitBoundView::of(*b).path.node(), bound)) return true;
  }
  return false;
}

}  // namespace quorel::bound
