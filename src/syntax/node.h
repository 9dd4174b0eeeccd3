// The syntax tree: a lossless concrete tree over token trees.
//
// Every node holds its children in source order, and every token that was
// read is a child of exactly one node, so printing a tree is a walk over
// leaves. A delimited node (a block, a parameter list, a parenthesized type)
// prints its children inside one group and keeps the group's spans. The
// bodies of macro invocations and the arguments of attributes are never
// parsed: they stay one child, the group token as it arrived.
//
// Typed accessors (syntax/ast.h) find children by kind; node_kinds.def states
// the child layout of every kind.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "tokens/token.h"

namespace quorel::syntax {

enum class NodeKind : uint16_t {
#define QUOREL_NODE(name) name,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};

std::string_view node_kind_name(NodeKind kind);

struct Node;

// One child: a node, or a token (a leaf, or an unparsed group).
struct Element {
  Node* node = nullptr;
  tokens::TokenTree token;

  Element() = default;
  Element(Node* n) : node(n) {}                          // NOLINT(google-explicit-constructor)
  Element(tokens::TokenTree t) : token(std::move(t)) {}  // NOLINT(google-explicit-constructor)

  bool is_node() const { return node != nullptr; }
  bool is_node(NodeKind kind) const;
  bool is_token() const { return node == nullptr; }
  // A keyword or identifier token with this text.
  bool is_ident(std::string_view text) const { return !node && token.is_ident(text); }
  bool is_punct(char ch) const { return !node && token.is_punct(ch); }
};

struct Node {
  NodeKind kind;
  // A delimited node prints its children inside a group with these spans.
  bool delimited = false;
  tokens::Delimiter delimiter = tokens::Delimiter::None;
  tokens::Span open, close, whole;
  // The group a delimited node was read from, or null; owned by the Tree.
  // The printer hands it back as it is, origin and all, when the node still
  // prints to that group's own trees with the same delimiter and spans.
  const tokens::TokenTree* source = nullptr;
  std::vector<Element> children;

  explicit Node(NodeKind k) : kind(k) {}

  bool is(NodeKind k) const { return kind == k; }

  // First direct child node of this kind, or null.
  Node* child(NodeKind k) const;
  // Index of the first direct child node of this kind, or npos.
  size_t child_index(NodeKind k) const;
  // First direct token child that is the keyword/identifier `text`, or null.
  const tokens::TokenTree* token(std::string_view text) const;
  size_t token_index(std::string_view text) const;
  // First direct punctuation child `ch`, or npos.
  size_t punct_index(char ch) const;

  static constexpr size_t npos = static_cast<size_t>(-1);
};

inline bool Element::is_node(NodeKind kind) const {
  return node && node->kind == kind;
}

// Owns every node of one tree. Nodes are destroyed together, without
// recursion, when the tree goes away; pointers stay valid until then.
class Tree {
 public:
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node* make(NodeKind kind) { return &nodes_.emplace_back(kind); }
  Node* make_delimited(NodeKind kind, const tokens::TokenTree& group);
  Node* make_delimited(NodeKind kind, tokens::Delimiter delimiter, tokens::Span span);
  // A deep copy of `node` in this tree.
  Node* clone(const Node* node);

  size_t size() const { return nodes_.size(); }

 private:
  std::deque<Node> nodes_;
  std::deque<tokens::TokenTree> sources_;  // behind Node::source
};

}  // namespace quorel::syntax
