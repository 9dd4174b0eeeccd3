#include "syntax/node.h"

#include <array>
#include <new>
#include <utility>

#include "syntax/small_stack.h"

namespace quorel::syntax {

namespace {
constexpr std::string_view kKindNames[] = {
#define QUOREL_NODE(name, family, layout) #name,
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

const tokens::TokenTree* Node::token(std::string_view text) const {
  for (const Element& e : children) {
    if (!e.node && e.leaf->is_ident(text)) return e.leaf;
  }
  return nullptr;
}

size_t Node::punct_index(char ch) const {
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i].node && children[i].leaf->is_punct(ch)) return i;
  }
  return npos;
}

Tree::Tree() = default;

// Nodes hold only trivially destructible members besides their child list,
// whose memory is the arena's: no node needs its destructor run.
Node* Tree::make(NodeKind kind) {
  ++size_;
  void* memory = arena_.allocate(sizeof(Node), alignof(Node));
  return new (memory) Node(kind, &arena_);
}

void Tree::keep(const tokens::TokenStream& stream) {
  if (!streams_.empty() && streams_.back().same_storage(stream)) return;
  streams_.push_back(stream);
}

const tokens::TokenTree* Tree::keep(tokens::TokenTree token) {
  return &made_.emplace_back(std::move(token));
}

Delimiters& Tree::delimit(Node& node, const Delimiters& delimiters) {
  void* memory = arena_.allocate(sizeof(Delimiters), alignof(Delimiters));
  node.group = new (memory) Delimiters(delimiters);
  return *node.group;
}

Node* Tree::make_delimited(NodeKind kind, const tokens::TokenTree& group) {
  Node* n = make(kind);
  delimit(*n, Delimiters{group.delimiter(), group.span_open(), group.span_close(), group.span(),
                         &group});
  return n;
}

Node* Tree::make_delimited(NodeKind kind, tokens::Delimiter delimiter, tokens::Span span) {
  Node* n = make(kind);
  delimit(*n, Delimiters{delimiter, span, span, span, nullptr});
  return n;
}

// Iterative, so that copying never recurses however deep the tree is.
Node* Tree::clone(const Node* node) {
  Node* root = make(node->kind);
  SmallStack<std::pair<const Node*, Node*>> work;
  work.push({node, root});
  while (!work.empty()) {
    auto [from, to] = work.pop();
    if (from->group) delimit(*to, *from->group);
    to->children.reserve(from->children.size());
    for (const Element& e : from->children) {
      if (e.node) {
        Node* copy = make(e.node->kind);
        to->children.emplace_back(copy);
        work.push({e.node, copy});
      } else {
        to->children.push_back(e);
      }
    }
  }
  return root;
}

}  // namespace quorel::syntax
