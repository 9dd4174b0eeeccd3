#include "syntax/node.h"

#include <algorithm>
#include <array>
#include <cstring>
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
    if (e.node() && e.node()->kind == k) return e.node();
  }
  return nullptr;
}

const tokens::TokenTree* Node::token(std::string_view text) const {
  for (const Element& e : children) {
    if (!e.node() && e.leaf()->is_ident(text)) return e.leaf();
  }
  return nullptr;
}

size_t Node::punct_index(char ch) const {
  for (size_t i = 0; i < children.size(); ++i) {
    if (!children[i].node() && children[i].leaf()->is_punct(ch)) return i;
  }
  return npos;
}

namespace {
// A list never grows past what a 32-bit size holds; long before that the
// input would exhaust memory, which the caller reports.
constexpr uint32_t kMaxChildrenLog = 31;

// log2 of a power of two.
uint32_t log2_of(uint32_t power) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<uint32_t>(__builtin_ctz(power));
#else
  uint32_t log = 0;
  while ((uint32_t{1} << log) < power) ++log;
  return log;
#endif
}
}  // namespace

void Children::grow(Tree& tree, size_t capacity) {
  uint32_t from = capacity_ > 1 ? log2_of(capacity_) : 0;
  uint32_t to = from > 0 ? from : 1;
  while ((size_t{1} << to) < capacity) {
    if (++to > kMaxChildrenLog) throw std::bad_alloc();
  }
  if (capacity_ > 1) {
    data_ = tree.regrow_children(data_, from, to, size_);
  } else {
    Element* array = tree.take_children(to);
    if (size_) array[0] = one_;
    data_ = array;
  }
  capacity_ = uint32_t{1} << to;
}

Element* Children::insert(Tree& tree, const Element* at, Element e) {
  size_t index = static_cast<size_t>(at - begin());
  if (size_ == capacity_) {
    if (capacity_ == 0) {
      capacity_ = 1;  // the one child, in the list itself
    } else {
      grow(tree, size_ + size_t{1});
    }
  }
  Element* slot = begin() + index;
  std::memmove(static_cast<void*>(slot + 1), slot, (size_ - index) * sizeof(Element));
  *slot = e;
  ++size_;
  return slot;
}

Element* Children::insert(Tree& tree, const Element* at, const Element* first,
                          const Element* last) {
  size_t index = static_cast<size_t>(at - begin());
  size_t count = static_cast<size_t>(last - first);
  if (count == 0) return begin() + index;
  // Growing may move this array or hand it to another list: a range from it
  // is read before.
  std::vector<Element> own;
  if (first >= begin() && first < begin() + capacity_) {
    own.assign(first, last);
    first = own.data();
  }
  if (size_ + count > capacity_) {
    if (capacity_ == 0 && count == 1) {
      capacity_ = 1;  // the one child, in the list itself
    } else {
      grow(tree, size_ + count);
    }
  }
  Element* slot = begin() + index;
  std::memmove(static_cast<void*>(slot + count), slot, (size_ - index) * sizeof(Element));
  std::memcpy(static_cast<void*>(slot), first, count * sizeof(Element));
  size_ += static_cast<uint32_t>(count);
  return slot;
}

void Children::assign(Tree& tree, const Element* first, const Element* last) {
  if (first >= begin() && first < begin() + capacity_) {
    // A part of this list: keep that part alone.
    size_t count = static_cast<size_t>(last - first);
    std::memmove(static_cast<void*>(begin()), first, count * sizeof(Element));
    size_ = static_cast<uint32_t>(count);
    return;
  }
  size_ = 0;
  insert(tree, begin(), first, last);
}

Element* Children::erase(const Element* first, const Element* last) {
  Element* to = begin() + (first - begin());
  size_t count = static_cast<size_t>(last - first);
  size_t after = static_cast<size_t>(end() - last);
  std::memmove(static_cast<void*>(to), last, after * sizeof(Element));
  size_ -= static_cast<uint32_t>(count);
  return to;
}

Tree::Tree() = default;

Element* Tree::regrow_children(Element* array, uint32_t log, uint32_t wanted_log, uint32_t keep) {
  if (arena_.extend(array, sizeof(Element) << log, sizeof(Element) << wanted_log)) return array;
  Element* fresh = take_children(wanted_log);
  for (uint32_t i = 0; i < keep; ++i) fresh[i] = array[i];
  // The old array's first slot becomes the link of its spare list.
  std::memcpy(static_cast<void*>(array), &spare_children_[log], sizeof(Element*));
  spare_children_[log] = array;
  return fresh;
}

Element* Tree::take_children(uint32_t log) {
  Element*& spare = spare_children_[log];
  if (Element* array = spare) {
    std::memcpy(&spare, static_cast<const void*>(array), sizeof spare);
    return array;
  }
  return static_cast<Element*>(arena_.allocate(sizeof(Element) << log, alignof(Element)));
}

void Tree::rewind(const Mark& mark) {
  for (size_t i = made_groups_.size(); i > mark.made_groups; --i) {
    if (tokens::TokenTree* group = made_groups_[i - 1]) group->~TokenTree();
  }
  made_groups_.resize(mark.made_groups);
  streams_.resize(mark.streams);
  // A spare array may lie past the mark, or be linked to one that does:
  // the lists start afresh rather than be sorted out.
  std::fill(std::begin(spare_children_), std::end(spare_children_), nullptr);
  arena_.rewind(mark.arena);
  size_ = mark.size;
}

Tree::~Tree() {
  for (tokens::TokenTree* group : made_groups_) {
    if (group != nullptr) group->~TokenTree();
  }
}

// Nodes hold only trivially destructible members besides their child list,
// whose memory is the arena's: no node needs its destructor run.
Node* Tree::make(NodeKind kind) {
  ++size_;
  void* memory = arena_.allocate(sizeof(Node), alignof(Node));
  return new (memory) Node(kind);
}

void Tree::keep(const tokens::TokenStream& stream) {
  if (!stream.owns_storage()) return;
  if (!streams_.empty() && streams_.back().same_owner(stream)) return;
  streams_.push_back(stream);
}

// Leaves own nothing and need no destructor, like the nodes around them.
const tokens::TokenTree* Tree::keep(tokens::TokenTree token) {
  void* memory = arena_.allocate(sizeof(tokens::TokenTree), alignof(tokens::TokenTree));
  // Room in the list first, so that a throw leaves no group unlisted.
  if (token.is_group()) made_groups_.push_back(nullptr);
  auto* made = new (memory) tokens::TokenTree(std::move(token));
  if (made->is_group()) made_groups_.back() = made;
  return made;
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
    to->children.reserve(*this, from->children.size());
    for (const Element& e : from->children) {
      if (e.node()) {
        Node* copy = make(e.node()->kind);
        to->children.push_back(*this, copy);
        work.push({e.node(), copy});
      } else {
        to->children.push_back(*this, e);
      }
    }
  }
  return root;
}

}  // namespace quorel::syntax
