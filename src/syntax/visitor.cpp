#include "syntax/visitor.h"

#include <utility>
#include <vector>

namespace quorel::syntax {

namespace {

void walk_from(Node& root, Visitor& visitor, bool visit_root) {
  if (visit_root && visitor.visit(root) == Walk::Skip) return;
  std::vector<std::pair<Node*, size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next >= node->children.size()) {
      stack.pop_back();
      continue;
    }
    size_t index = next++;
    Node* parent = node;
    Element& e = parent->children[index];
    if (e.node) {
      Node* child = e.node;
      if (visitor.visit(*child) == Walk::Continue) stack.emplace_back(child, 0);
    } else {
      visitor.visit_token(*parent, index);
    }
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
