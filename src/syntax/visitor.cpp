#include "syntax/visitor.h"

#include <vector>

namespace quorel::syntax {

namespace {

// The nodes the walk is inside, below the current one, each with the index
// of its next child. The first levels live on the native stack, so that
// walking an ordinary tree allocates nothing; deeper trees spill to the heap.
class WalkStack {
 public:
  struct Frame {
    Node* node;
    size_t next;
  };

  bool empty() const { return depth_ == 0; }
  void push(Frame frame) {
    if (depth_ < kInline) {
      local_[depth_] = frame;
    } else {
      spill_.push_back(frame);
    }
    ++depth_;
  }
  Frame pop() {
    --depth_;
    if (depth_ < kInline) return local_[depth_];
    Frame frame = spill_.back();
    spill_.pop_back();
    return frame;
  }

 private:
  static constexpr size_t kInline = 48;
  Frame local_[kInline];
  std::vector<Frame> spill_;
  size_t depth_ = 0;
};

void walk_from(Node& root, Visitor& visitor, bool visit_root) {
  if (visit_root && visitor.visit(root) == Walk::Skip) return;
  WalkStack stack;
  Node* node = &root;
  size_t next = 0;
  for (;;) {
    // The size is read each time: `visit` may change the children.
    if (next < node->children.size()) {
      size_t index = next++;
      Element& e = node->children[index];
      if (!e.node) {
        visitor.visit_token(*node, index);
      } else if (Node* child = e.node; visitor.visit(*child) == Walk::Continue) {
        stack.push({node, next});
        node = child;
        next = 0;
      }
      continue;
    }
    if (stack.empty()) return;
    WalkStack::Frame outer = stack.pop();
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
