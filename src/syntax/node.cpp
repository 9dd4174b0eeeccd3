#include "syntax/node.h"

#include <array>
#include <utility>

namespace quorel::syntax {

namespace {
constexpr std::string_view kKindNames[] = {
#define QUOREL_NODE(name) #name,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};
}  // namespace

std::string_view node_kind_name(NodeKind kind) {
  return kKindNames[static_cast<size_t>(kind)];
}

Node* Node::child(NodeKind k) const {
  for (const Element& e : children) {
    if (e.node && e.node->kind == k) return e.node;
  }
  return nullptr;
}

size_t Node::child_index(NodeKind k) const {
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].node && children[i].node->kind == k) return i;
  }
  return npos;
}

const tokens::TokenTree* Node::token(std::string_view text) const {
  for (const Element& e : children) {
    if (!e.node && e.token.is_ident(text)) return &e.token;
  }
  return nullptr;
}

size_t Node::token_index(std::string_view text) const {
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i].node && children[i].token.is_ident(text)) return i;
  }
  return npos;
}

size_t Node::punct_index(char ch) const {
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i].node && children[i].token.is_punct(ch)) return i;
  }
  return npos;
}

Node* Tree::make_delimited(NodeKind kind, const tokens::TokenTree& group) {
  Node* n = make(kind);
  n->delimited = true;
  n->delimiter = group.delimiter();
  n->open = group.span_open();
  n->close = group.span_close();
  n->whole = group.span();
  n->source = &sources_.emplace_back(group);
  return n;
}

Node* Tree::make_delimited(NodeKind kind, tokens::Delimiter delimiter, tokens::Span span) {
  Node* n = make(kind);
  n->delimited = true;
  n->delimiter = delimiter;
  n->open = n->close = n->whole = span;
  return n;
}

// Iterative, so that copying never recurses however deep the tree is.
Node* Tree::clone(const Node* node) {
  Node* root = make(node->kind);
  std::vector<std::pair<const Node*, Node*>> work{{node, root}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    to->delimited = from->delimited;
    to->delimiter = from->delimiter;
    to->open = from->open;
    to->close = from->close;
    to->whole = from->whole;
    to->source = from->source ? &sources_.emplace_back(*from->source) : nullptr;
    to->children.reserve(from->children.size());
    for (const Element& e : from->children) {
      if (e.node) {
        Node* copy = make(e.node->kind);
        to->children.emplace_back(copy);
        work.emplace_back(e.node, copy);
      } else {
        to->children.emplace_back(e.token);
      }
    }
  }
  return root;
}

}  // namespace quorel::syntax
