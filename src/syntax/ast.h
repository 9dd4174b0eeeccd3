// Helpers over the nodes the macro reads and edits that no single layout
// slot answers: attribute runs, separated lists, and a few questions about
// paths, signatures and lifetimes. A node's children by name are its view
// (syntax/view.h).
#pragma once

#include <string_view>

#include "syntax/node.h"

namespace quorel::syntax {

// ---- generic helpers -------------------------------------------------------

// The child nodes among a run of a node's children, in order, read in
// place: nothing is copied, so the run must not change while it is walked
// (the nodes themselves may).
class ChildNodes {
 public:
  class iterator {
   public:
    iterator(const Element* at, const Element* end) : at_(at), end_(end) { skip(); }
    Node* operator*() const { return at_->node(); }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    void skip() {
      while (at_ != end_ && !at_->is_node()) ++at_;
    }
    const Element* at_;
    const Element* end_;
  };

  ChildNodes(const Element* first, const Element* end) : first_(first), end_(end) {}
  iterator begin() const { return {first_, end_}; }
  iterator end() const { return {end_, end_}; }
  bool empty() const { return begin() == end(); }

 private:
  const Element* first_;
  const Element* end_;
};

// The attribute nodes at the front of `node` (outer attributes of an item,
// parameter or generic parameter).
ChildNodes leading_attrs(const Node& node);
// Index just after the leading attributes.
size_t after_attrs(const Node& node);
// The child nodes of a comma- or plus-separated list, skipping separators
// and any other tokens.
ChildNodes list_items(const Node& list);
// Appends `item` to a separated list: when the list already has an element
// without a separator after it, a `sep` token at `span` goes first. In a
// generic parameter list the item goes before a closing `>`.
void append_separated(Tree& tree, Node& list, Element item, char sep, tokens::Span span);

// ---- paths, signatures, lifetimes -------------------------------------------

// True when the path is exactly the identifier `name`: no leading `::`, one
// segment, no generic arguments.
bool path_is_ident(const Node& path, std::string_view name);

// The first parameter of a FnSig when it is a receiver, or null.
Node* receiver(const Node& sig);

// The identifier text of a Lifetime node (`a` for `'a`).
std::string_view lifetime_name(const Node& lifetime);
// The span of a Lifetime node: its apostrophe's.
tokens::Span lifetime_span(const Node& lifetime);

}  // namespace quorel::syntax
