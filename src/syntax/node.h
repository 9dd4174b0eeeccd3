// The syntax tree: a lossless concrete tree over token trees.
//
// Every node holds its children in source order, and every token that was
// read is a child of exactly one node, so printing a tree is a walk over
// leaves. A delimited node (a block, a parameter list, a parenthesized type)
// prints its children inside one group and keeps the group's spans. The
// bodies of macro invocations and the arguments of attributes are never
// parsed: they stay one child, the group token as it arrived.
//
// node_kinds.def states the child layout of every kind, with names for the
// slots that code reads; syntax/view.h finds children by those names.
//
// Memory: a Tree owns one arena for its nodes and their child lists, freed
// all at once with the tree. A token child is a pointer to a token tree that
// lives elsewhere, never a copy: in a stream the tree keeps alive (the input,
// a generated fragment it read), or among the tree's own made tokens.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/arena.h"
#include "tokens/token.h"

namespace quorel::syntax {

enum class NodeKind : uint16_t {
#define QUOREL_NODE(name, family, layout) name,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};

std::string_view node_kind_name(NodeKind kind);

struct Node;

// One child: a node, or a token (a leaf, or an unparsed group). Exactly one
// of the two pointers is set; the token is owned by storage the tree keeps.
struct Element {
  Node* node = nullptr;
  const tokens::TokenTree* leaf = nullptr;

  Element() = default;
  Element(Node* n) : node(n) {}  // NOLINT(google-explicit-constructor)
  explicit Element(const tokens::TokenTree* t) : leaf(t) {}

  bool is_node() const { return node != nullptr; }
  bool is_node(NodeKind kind) const;
  bool is_token() const { return node == nullptr; }
  // Only valid when is_token().
  const tokens::TokenTree& token() const { return *leaf; }
  // A keyword or identifier token with this text.
  bool is_ident(std::string_view text) const { return !node && leaf->is_ident(text); }
  bool is_punct(char ch) const { return !node && leaf->is_punct(ch); }
};

using Children = std::vector<Element, ArenaAllocator<Element>>;

// The group a delimited node prints as: its delimiter and spans, and the
// group it was read from. Kept apart from the node, since most nodes have
// none.
struct Delimiters {
  tokens::Delimiter delimiter = tokens::Delimiter::None;
  tokens::Span open, close, whole;
  // The group the node was read from, or null; kept alive by the Tree. The
  // printer hands it back as it is, origin and all, when the node still
  // prints to that group's own trees with the same delimiter and spans.
  const tokens::TokenTree* source = nullptr;
};

struct Node {
  NodeKind kind;
  // Set for a delimited node, which prints its children inside a group;
  // in the tree's arena.
  Delimiters* group = nullptr;
  Children children;  // in the tree's arena

  Node(NodeKind k, Arena* arena) : kind(k), children(ArenaAllocator<Element>(arena)) {}

  bool is(NodeKind k) const { return kind == k; }
  bool delimited() const { return group != nullptr; }

  // First direct child node of this kind, or null.
  Node* child(NodeKind k) const;
  // First direct token child that is the keyword/identifier `text`, or null.
  const tokens::TokenTree* token(std::string_view text) const;
  // First direct punctuation child `ch`, or npos.
  size_t punct_index(char ch) const;

  static constexpr size_t npos = static_cast<size_t>(-1);
};

inline bool Element::is_node(NodeKind kind) const {
  return node && node->kind == kind;
}

// Owns every node of one tree, and keeps alive every token its nodes point
// at. Nodes and child lists come from one arena and go together, without
// recursion and without a destructor per node, when the tree goes away;
// pointers stay valid until then.
class Tree {
 public:
  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node* make(NodeKind kind);
  // `group` must live in a stream the tree keeps (see `keep`).
  Node* make_delimited(NodeKind kind, const tokens::TokenTree& group);
  Node* make_delimited(NodeKind kind, tokens::Delimiter delimiter, tokens::Span span);
  // Makes `node` delimited (or gives it its own copy of `delimiters`).
  Delimiters& delimit(Node& node, const Delimiters& delimiters);
  // A deep copy of `node` in this tree; tokens are shared, not copied.
  Node* clone(const Node* node);

  // Keeps `stream` (and every tree inside it) alive as long as the tree, so
  // that nodes may point at its tokens. Free for a view (see TokenStore),
  // whose store outlives every tree built from it.
  void keep(const tokens::TokenStream& stream);
  // A token made by the macro, owned by the tree (in its arena).
  const tokens::TokenTree* keep(tokens::TokenTree token);
  // A token child for a made token.
  Element leaf(tokens::TokenTree token) { return Element(keep(std::move(token))); }

  Arena* arena() { return &arena_; }
  size_t size() const { return size_; }

 private:
  Arena arena_;
  size_t size_ = 0;
  std::vector<tokens::TokenStream> streams_;
  // Made groups in the arena, whose payload needs its destructor run.
  std::vector<tokens::TokenTree*> made_groups_;
};

}  // namespace quorel::syntax
