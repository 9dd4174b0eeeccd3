#include "receiver/replace_self.h"

#include "receiver/token_search.h"
#include "syntax/ast.h"
#include "syntax/node_class.h"
#include "syntax/visitor.h"

namespace quorel::receiver {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using syntax::Walk;
using tokens::TokenStream;
using tokens::TokenTree;

bool prepend_underscore_to_self(TokenTree& ident) {
  if (!ident.is_ident("self")) return false;
  ident = TokenTree::ident("__self", ident.span());
  return true;
}

bool replace_self_in_token_stream(TokenStream& stream) {
  bool replaced = false;
  std::vector<TokenTree> trees;
  trees.reserve(stream.size());
  for (const TokenTree& t : stream) {
    TokenTree copy = t;
    if (copy.is_ident()) {
      replaced |= prepend_underscore_to_self(copy);
    } else if (copy.is_group()) {
      TokenStream inner = copy.stream();
      if (replace_self_in_token_stream(inner)) {
        replaced = true;
        copy = TokenTree::group(t.delimiter(), std::move(inner), t.span());
      }
    }
    trees.push_back(std::move(copy));
  }
  if (replaced) stream = TokenStream(std::move(trees));
  return replaced;
}

namespace {

// An item invocation rewritten like a macro call: `macro_rules! name { }`
// and `...::select! name { }`.
bool is_rewritten_item_macro(const Node& macro_item) {
  const Node* call = macro_item.child(NodeKind::MacroCall);
  if (!call) return false;
  const Node* path = call->child(NodeKind::Path);
  if (!path) return false;
  if (syntax::path_is_ident(*path, "macro_rules")) return true;
  std::vector<Node*> segments = syntax::path_segments(*path);
  return !segments.empty() && syntax::segment_ident(*segments.back()).is_ident("select");
}

void replace_in_macro(syntax::Tree& tree, Node& call) {
  const TokenTree& body = call.children.back().token();
  if (contains_fn(body.stream())) return;
  TokenStream inner = body.stream();
  if (replace_self_in_token_stream(inner)) {
    call.children.back() =
        tree.leaf(TokenTree::group(body.delimiter(), std::move(inner), body.span()));
  }
}

// Replaces the token child `slot` by `__self` when it is `self`.
void rename_slot(syntax::Tree& tree, Element& slot) {
  TokenTree renamed = slot.token();
  if (prepend_underscore_to_self(renamed)) slot = tree.leaf(std::move(renamed));
}

class ReplaceSelf : public syntax::Visitor {
 public:
  explicit ReplaceSelf(syntax::Tree& tree) : tree_(tree) {}

  Walk visit(Node& node) override {
    switch (node.kind) {
      case NodeKind::Path:
        rename_single_segment(node);
        return Walk::Continue;
      case NodeKind::MacroCall:
        replace_in_macro(tree_, node);
        return Walk::Skip;
      case NodeKind::MacroItem:
        if (is_rewritten_item_macro(node)) {
          replace_in_macro(tree_, *node.child(NodeKind::MacroCall));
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
    // collecting the segments.
    Node* segment = nullptr;
    for (const Element& e : path.children) {
      if (!e.is_node(NodeKind::PathSegment)) continue;
      if (segment) return;
      segment = e.node;
    }
    if (!segment || syntax::path_qself(path)) return;
    for (Element& e : segment->children) {
      if (e.is_token() && e.token().is_ident()) {
        rename_slot(tree_, e);
        return;
      }
    }
  }

  syntax::Tree& tree_;
};

}  // namespace

void replace_self_in_block(syntax::Tree& tree, Node& block) {
  ReplaceSelf visitor(tree);
  syntax::walk(block, visitor);
}

}  // namespace quorel::receiver
