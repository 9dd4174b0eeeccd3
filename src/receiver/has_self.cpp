#include "receiver/has_self.h"

#include "receiver/token_search.h"
#include "syntax/node_class.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::receiver {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using syntax::Walk;

namespace {

class HasSelf : public syntax::Visitor {
 public:
  bool found = false;

  Walk visit(Node& node) override {
    // One `Self` answers the question; the rest of the walk only returns.
    if (found) return Walk::Skip;
    switch (node.kind) {
      case NodeKind::SelfParam:
        found = true;
        return Walk::Skip;
      // Path expressions (path patterns among them) and type paths; plain
      // paths (struct literals and patterns, attributes) are not tested.
      case NodeKind::PathExpr:
      case NodeKind::PathPat:
      case NodeKind::PathType:
        if (first_segment_is_self(node)) found = true;
        return Walk::Continue;
      case NodeKind::MacroCall: {
        const tokens::TokenStream& body = syntax::MacroCallView::of(node).body.token()->stream();
        if (!contains_fn(body) && has_self_in_token_stream(body)) found = true;
        return Walk::Skip;
      }
      default:
        return syntax::is_item(node.kind) ? Walk::Skip : Walk::Continue;
    }
  }

 private:
  static bool first_segment_is_self(const Node& holder) {
    const Node* path = holder.child(NodeKind::Path);
    if (!path) return false;
    // The first segment, found without reading the whole path.
    for (const Element& e : path->children) {
      if (e.is_node(NodeKind::PathSegment)) {
        return syntax::PathSegmentView::of(*e.node()).name.token()->is_ident("Self");
      }
    }
    return false;
  }
};

}  // namespace

bool has_self_in_sig(Node& sig) {
  HasSelf visitor;
  syntax::walk(sig, visitor);
  return visitor.found;
}

bool has_self_in_block(Node& block) {
  HasSelf visitor;
  syntax::walk(block, visitor);
  return visitor.found;
}

}  // namespace quorel::receiver
