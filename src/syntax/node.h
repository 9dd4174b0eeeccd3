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
#include <iterator>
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

// One child: a node, or a token (a leaf, or an unparsed group), in one word.
// Both are at least 2-aligned, so the low bit tells them apart: set for a
// token. The token is owned by storage the tree keeps.
class Element {
 public:
  Element() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a node is a child as it is.
  Element(Node* n) : bits_(reinterpret_cast<std::uintptr_t>(n)) {}
  explicit Element(const tokens::TokenTree* t)
      : bits_(reinterpret_cast<std::uintptr_t>(t) | kTokenTag) {}

  bool is_node() const { return bits_ != 0 && !(bits_ & kTokenTag); }
  bool is_node(NodeKind kind) const;
  bool is_token() const { return !is_node(); }
  // The child as a node, or null when it is a token.
  Node* node() const { return bits_ & kTokenTag ? nullptr : reinterpret_cast<Node*>(bits_); }
  // The child as a token, or null when it is a node.
  const tokens::TokenTree* leaf() const {
    return bits_ & kTokenTag ? reinterpret_cast<const tokens::TokenTree*>(bits_ - kTokenTag)
                             : nullptr;
  }
  // Only valid when is_token().
  const tokens::TokenTree& token() const {
    return *reinterpret_cast<const tokens::TokenTree*>(bits_ - kTokenTag);
  }
  // A keyword or identifier token with this text.
  bool is_ident(std::string_view text) const {
    return (bits_ & kTokenTag) && token().is_ident(text);
  }
  bool is_punct(char ch) const { return (bits_ & kTokenTag) && token().is_punct(ch); }

 private:
  static constexpr std::uintptr_t kTokenTag = 1;
  std::uintptr_t bits_ = 0;
};
static_assert(alignof(tokens::TokenTree) >= 2, "a token pointer must leave the tag bit free");

class Tree;

// The children of a node, in source order: an array in the tree's arena,
// or, for a list that has held one child at most, that child in the list
// itself (most nodes have one child). Reading and shrinking need nothing
// else; growing takes the tree, whose arena holds the array and whose spare
// arrays it reuses. Not copyable, since a copy would share the array;
// moving hands the array over.
class Children {
 public:
  Children() : data_(nullptr) {}
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;
  Children(Children&& other) noexcept { take(other); }
  // The array this list held stays in the arena, unused.
  Children& operator=(Children&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  Element* begin() { return capacity_ == 1 ? &one_ : data_; }
  Element* end() { return begin() + size_; }
  const Element* begin() const { return capacity_ == 1 ? &one_ : data_; }
  const Element* end() const { return begin() + size_; }
  std::reverse_iterator<Element*> rbegin() { return std::reverse_iterator<Element*>(end()); }
  std::reverse_iterator<Element*> rend() { return std::reverse_iterator<Element*>(begin()); }
  std::reverse_iterator<const Element*> rbegin() const {
    return std::reverse_iterator<const Element*>(end());
  }
  std::reverse_iterator<const Element*> rend() const {
    return std::reverse_iterator<const Element*>(begin());
  }
  Element* data() { return begin(); }
  const Element* data() const { return begin(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Element& operator[](size_t i) { return begin()[i]; }
  const Element& operator[](size_t i) const { return begin()[i]; }
  Element& front() { return begin()[0]; }
  const Element& front() const { return begin()[0]; }
  Element& back() { return begin()[size_ - 1]; }
  const Element& back() const { return begin()[size_ - 1]; }

  void push_back(Tree& tree, Element e) {
    if (capacity_ <= 1 && size_ == 0) {
      one_ = e;
      capacity_ = size_ = 1;
      return;
    }
    if (size_ == capacity_) grow(tree, size_ + size_t{1});
    data_[size_++] = e;
  }
  // Same, from a node or token pointer.
  template <typename Child>
  void emplace_back(Tree& tree, Child child) {
    push_back(tree, Element(child));
  }
  Element* insert(Tree& tree, const Element* at, Element e);
  // Inserts a copy of [first, last), which may lie in this list.
  Element* insert(Tree& tree, const Element* at, const Element* first, const Element* last);
  void assign(Tree& tree, const Element* first, const Element* last);
  void reserve(Tree& tree, size_t capacity) {
    if (capacity > 1 && capacity > capacity_) grow(tree, capacity);
  }

  Element* erase(const Element* at) { return erase(at, at + 1); }
  Element* erase(const Element* first, const Element* last);
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  // Keeps the first `size` children (at most size()).
  void truncate(size_t size) { size_ = static_cast<uint32_t>(size); }

 private:
  // Makes room for at least `capacity` (> 1) children in an array, keeping
  // the present ones.
  void grow(Tree& tree, size_t capacity);
  void take(Children& other) {
    if (other.capacity_ == 1) {
      one_ = other.one_;
    } else {
      data_ = other.data_;
    }
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }

  // The array when capacity_ > 1, the only child when it is 1.
  union {
    Element* data_;
    Element one_;
  };
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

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

  explicit Node(NodeKind k) : kind(k) {}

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
  const Node* n = node();
  return n && n->kind == kind;
}

static_assert(alignof(Node) >= 2, "a node pointer must leave the tag bit free");
static_assert(sizeof(Node) <= 32, "nodes are the bulk of a tree: keep them small");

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

  // The tree as it is now, to come back to with `rewind`.
  struct Mark {
    Arena::Mark arena;
    size_t size;
    size_t streams;
    size_t made_groups;
  };
  Mark mark() const { return Mark{arena_.mark(), size_, streams_.size(), made_groups_.size()}; }
  // Drops every node, child array and token made or kept since `mark`, which
  // must not be older than a mark rewound to since. Nodes made before stay
  // valid, provided that none of them was changed since: a child array they
  // grew into would be given back with the rest.
  void rewind(const Mark& mark);

 private:
  friend class Children;
  // Child arrays hold a power of two of children, so that an array a list
  // outgrew serves the next list of its size: lists that grow leave nothing
  // behind. Capacities are given as their log2. `regrow_children` moves the
  // first `keep` children of `array` to a larger array, or extends it in
  // place when it is the arena's last allocation.
  Element* regrow_children(Element* array, uint32_t log, uint32_t wanted_log, uint32_t keep);
  Element* take_children(uint32_t log);

  Arena arena_;
  size_t size_ = 0;
  // Released child arrays by log2 of their capacity, linked through their
  // first slot.
  Element* spare_children_[32] = {};
  std::vector<tokens::TokenStream> streams_;
  // Made groups in the arena, whose payload needs its destructor run.
  std::vector<tokens::TokenTree*> made_groups_;
};

}  // namespace quorel::syntax
