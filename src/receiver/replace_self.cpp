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
  const TokenTree& token = slot.token();
  if (token.is_ident("self")) slot = tree.leaf(TokenTree::ident("__self", token.span()));
}

// It meets every node and token of every body: the kinds are tested in the
// walk's loop rather than behind a virtual call per child.
class ReplaceSelf {
 public:
  ReplaceSelf(syntax::Tree& tree, TokenArena& arena) : tree_(tree), arena_(arena) {}

  void run(Node& root) {
    syntax::walk_inline(
        root, [this](Node& node) { return enter(node); },
        [this](Node& parent, Element& e) {
          // Identifiers outside paths: bindings, fields, methods, labels.
          // Segment identifiers belong to the path rule.
          if (!parent.is(NodeKind::PathSegment)) rename_slot(tree_, e);
        });
  }

 private:
  // Before the children of `node`: whether to walk them. The plain kinds
  // are decided here, in the walk's loop; paths and macros out of it, so
  // that the loop keeps its registers.
  bool enter(Node& node) {
    if (node.kind != NodeKind::Path && node.kind != NodeKind::MacroCall &&
        node.kind != NodeKind::MacroItem) {
      return !syntax::is_item(node.kind);
    }
    return enter_path_or_macro(node);
  }

  [[gnu::noinline]] bool enter_path_or_macro(Node& node) {
    if (node.kind == NodeKind::Path) {
      rename_single_segment(node);
      return true;
    }
    enter_macro(node);
    return false;
  }

  void enter_macro(Node& node) {
    if (node.kind == NodeKind::MacroCall) {
      replace_in_macro(tree_, arena_, node);
    } else if (is_rewritten_item_macro(node)) {
      replace_in_macro(tree_, arena_, *syntax::MacroItemView::of(node).call.node());
    }
  }

  void rename_single_segment(Node& path) {
    // One bare segment, the commonest path of all.
    if (path.children.size() == 1) {
      if (Node* segment = path.children[0].node(); segment && segment->is(NodeKind::PathSegment)) {
        rename_name(*segment);
      }
      return;
    }
    // Paths are the commonest node of a body, and most are one bare
    // segment: find it without reading the whole path through its view.
    Node* segment = nullptr;
    for (const Element& e : path.children) {
      Node* child = e.node();
      if (child == nullptr) continue;
      if (!child->is(NodeKind::PathSegment) || segment != nullptr) return;  // a QSelf, or two
      segment = child;
    }
    if (segment != nullptr) rename_name(*segment);
  }

  void rename_name(Node& segment) {
    // A segment's name is its first child.
    Element& name = segment.children[0];
    if (name.is_token()) rename_slot(tree_, name);
  }

  syntax::Tree& tree_;
  TokenArena& arena_;
};

}  // namespace

void replace_self_in_block(syntax::Tree& tree, TokenArena& arena, Node& block) {
  ReplaceSelf(tree, arena).run(block);
}

}  // namespace quorel::receiver
