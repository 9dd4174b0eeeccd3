// Mutable visiting: a default traversal over every child in source order,
// with hooks a visitor overrides for the node kinds it cares about.
//
// The walk is iterative (trees may be far deeper than the stack allows) and
// pre-order: `visit` runs before a node's children and may change them; they
// are visited as they stand when it returns. Returning Walk::Skip stops the
// walk at that node. Bodies of macro invocations are single group tokens and
// are never entered.
#pragma once

#include "syntax/node.h"

namespace quorel::syntax {

enum class Walk { Continue, Skip };

class Visitor {
 public:
  virtual ~Visitor() = default;
  // Before the children of `node`.
  virtual Walk visit(Node& node) { return Walk::Continue; }
  // For each token child, as `parent.children[index]`; may replace it.
  virtual void visit_token(Node& parent, size_t index) {}
};

// Walks `root` itself and everything below it.
void walk(Node& root, Visitor& visitor);
// Walks the children of `root` only.
void walk_children(Node& root, Visitor& visitor);

}  // namespace quorel::syntax
