#include "syntax/visitor.h"

#include "syntax/small_stack.h"

namespace quorel::syntax {

namespace {

// A node the walk is inside, below the current one, with the index of its
// next child.
struct Outer {
  Node* node;
  size_t next;
};

void walk_from(Node& root, Visitor& visitor, bool visit_root) {
  if (visit_root && visitor.visit(root) == Walk::Skip) return;
  SmallStack<Outer> stack;
  Node* node = &root;
  size_t next = 0;
  for (;;) {
    // The size is read each time: `visit` may change the children.
    if (next < node->children.size()) {
      size_t index = next++;
      Element& e = node->children[index];
      if (!e.node()) {
        visitor.visit_token(*node, index);
      } else if (Node* child = e.node(); visitor.visit(*child) == Walk::Continue) {
        // After its last child a node has nothing left to walk.
        if (next < node->children.size()) stack.push({node, next});
        node = child;
        next = 0;
      }
      continue;
    }
    if (stack.empty()) return;
    Outer outer = stack.pop();
    node = outer.node;
    next = outer.next;
  }
}

}  // namespace

void walk(Node& root, Visitor& visitor) {
  walk_from(root, visitor, true);
}
void walk_children(Node& root, Visitor& visitor) {
  walk_from(root, visitor, false);
}

}  // namespace quorel::syntax
