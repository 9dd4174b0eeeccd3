#include "receiver/replace_self.h"

#include "receiver/token_search.h"
#include "syntax/ast.h"
#include "syntax/node_class.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::receiver {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using syntax::Walk;
using tokens::TokenArena;
using tokens::TokenStream;
using tokens::TokenTree;

bool prepend_underscore_to_self(TokenTree& ident) {
  if (!ident.is_ident("self")) return false;
  ident = TokenTree::ident("__self", ident.span());
  return true;
}

namespace {

// The trees of `stream` with `self` renamed at every depth, in `arena`, or
// null when it holds no `self`. The trees are copied only from the first one
// that changes: most streams (and groups) have no `self`, and then nothing is
// made.
const TokenTree* renamed_trees(const TokenStream& stream, TokenArena& arena) {
  TokenTree* places = nullptr;
  for (size_t i = 0; i < stream.size(); ++i) {
    const TokenTree& t = stream[i];
    TokenTree changed;
    bool is_changed = false;
    if (t.is_ident("self")) {
      changed = t;
      is_changed = prepend_underscore_to_self(changed);
    } else if (t.is_group()) {
      const TokenStream& inner = t.stream();
      if (const TokenTree* renamed = renamed_trees(inner, arena)) {
        changed = arena.group(t.delimiter(), renamed, inner.size(), t.span(), t.span(), t.span());
        is_changed = true;
      }
    }
    if (is_changed && places == nullptr) {
      places = arena.claim(stream.size());
      for (size_t j = 0; j < i; ++j) arena.put(places + j, stream[j]);
    }
    if (places != nullptr) arena.put(places + i, is_changed ? changed : t);
  }
  return places;
}

// An item invocation rewritten like a macro call: `macro_rules! name { }`
// and `...::select! name { }`.
bool is_rewritten_item_macro(const Node& macro_item) {
  const Node* call = syntax::MacroItemView::of(macro_item).call.node();
  const Node& path = *syntax::MacroCallView::of(*call).path.node();
  if (syntax::path_is_ident(path, "macro_rules")) return true;
  const Node* last = syntax::PathView::of(path).segments.back.node();
  return syntax::PathSegmentView::of(*last).name.token()->is_ident("select");
}

void replace_in_macro(syntax::Tree& tree, TokenArena& arena, Node& call) {
  const syntax::Slot body_slot = syntax::MacroCallView::of(call).body;
  const TokenTree& body = *body_slot.token();
  const TokenStream& inner = body.stream();
  if (contains_fn(inner)) return;
  if (const TokenTree* renamed = renamed_trees(inner, arena)) {
    call.children[body_slot.index()] = tree.leaf(arena.group(
        body.delimiter(), renamed, inner.size(), body.span(), body.span(), body.span()));
  }
}

// Replaces the token child `slot` by `__self` when it is `self`.
void rename_slot(syntax::Tree& tree, Element& slot) {
  TokenTree renamed = slot.token();
  if (prepend_underscore_to_self(renamed)) slot = tree.leaf(std::move(renamed));
}

class ReplaceSelf : public syntax::Visitor {
 public:
  ReplaceSelf(syntax::Tree& tree, TokenArena& arena) : tree_(tree), arena_(arena) {}

  Walk visit(Node& node) override {
    switch (node.kind) {
      case NodeKind::Path:
        rename_single_segment(node);
        return Walk::Continue;
      case NodeKind::MacroCall:
        replace_in_macro(tree_, arena_, node);
        return Walk::Skip;
      case NodeKind::MacroItem:
        if (is_rewritten_item_macro(node)) {
          replace_in_macro(tree_, arena_, *syntax::MacroItemView::of(node).call.node());
        }
        return Walk::Skip;
      default:
        return syntax::is_item(node.kind) ? Walk::Skip : Walk::Continue;
    }
  }

  // Identifiers outside paths: bindings, fields, methods, labels. Segment
  // identifiers belong to the path rule.
  void visit_token(Node& parent, size_t index) override {
    if (parent.is(NodeKind::PathSegment)) return;
    if (parent.children[index].token().is_ident("self")) rename_slot(tree_, parent.children[index]);
  }

 private:
  void rename_single_segment(Node& path) {
    // Paths are the commonest node of a body: find the one segment without
    // reading the whole path through its view.
    Node* segment = nullptr;
    for (const Element& e : path.children) {
      if (!e.is_node(NodeKind::PathSegment)) continue;
      if (segment) return;
      segment = e.node();
    }
    if (!segment || path.child(NodeKind::QSelf)) return;
    rename_slot(tree_, segment->children[syntax::PathSegmentView::of(*segment).name.index()]);
  }

  syntax::Tree& tree_;
  TokenArena& arena_;
};

}  // namespace

void replace_self_in_block(syntax::Tree& tree, TokenArena& arena, Node& block) {
  ReplaceSelf visitor(tree, arena);
  syntax::walk(block, visitor);
}

}  // namespace quorel::receiver
