// Mutable visiting: a default traversal over every child in source order,
// with hooks a visitor overrides for the node kinds it cares about.
//
// The walk is iterative (trees may be far deeper than the stack allows) and
// pre-order: `visit` runs before a node's children and may change them (and
// anything below them, but not the children of an enclosing node); they are
// visited as they stand when it returns. Returning Walk::Skip stops the
// walk at that node. Bodies of macro invocations are single group tokens and
// are never entered.
#pragma once

#include "syntax/node.h"
#include "syntax/small_stack.h"

namespace quorel::syntax {

enum class Walk { Continue, Skip };

class Visitor {
 public:
  virtual ~Visitor() = default;
  // Before the children of `node`.
  virtual Walk visit(Node& /*node*/) { return Walk::Continue; }
  // For each token child, as `parent.children[index]`; may replace it.
  virtual void visit_token(Node& /*parent*/, size_t /*index*/) {}
};

// Walks `root` itself and everything below it.
void walk(Node& root, Visitor& visitor);
// Walks the children of `root` only.
void walk_children(Node& root, Visitor& visitor);

// The same walk with its hooks known where it is written, for the walks
// that meet every node of a body or a signature, where a virtual call per
// child shows: `enter(Node&)` runs before a node's children and returns
// whether to walk them, and may change the children of `node` and below it,
// not those of an enclosing node; `token(Node& parent, Element& child)` runs
// for each token child and may replace it.
template <typename Enter, typename Token>
void walk_inline(Node& root, Enter&& enter, Token&& token) {
  if (!enter(root)) return;
  // A node's children are read once it is entered: nothing changes the
  // list of a node whose children the walk is in, but `token` in place.
  struct Outer {
    Node* node;
    Element* next;
    Element* end;
  };
  SmallStack<Outer> stack;
  Outer at{&root, root.children.begin(), root.children.end()};
  for (;;) {
    if (at.next != at.end) {
      Element& e = *at.next++;
      if (Node* child = e.node()) {
        if (enter(*child)) {
          // After its last child a node has nothing left to walk.
          if (at.next != at.end) stack.push(at);
          at = Outer{child, child->children.begin(), child->children.end()};
        }
      } else {
        token(*at.node, e);
      }
      continue;
    }
    if (stack.empty()) return;
    at = stack.pop();
  }
}

}  // namespace quorel::syntax
