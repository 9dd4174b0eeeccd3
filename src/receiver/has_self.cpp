#include "receiver/has_self.h"

#include "receiver/token_search.h"
#include "syntax/node_class.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::receiver {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;

namespace {

// Signatures and bodies are walked node by node, their kinds tested in the
// walk's loop.
class HasSelf {
 public:
  bool found = false;

  void walk(Node& root) {
    syntax::walk_inline(
        root, [this](Node& node) { return enter(node); }, [](Node&, Element&) {});
  }

 private:
  // Whether to walk the children of `node`.
  bool enter(Node& node) {
    // One `Self` answers the question; the rest of the walk only returns.
    if (found) return false;
    switch (node.kind) {
      case NodeKind::SelfParam:
        found = true;
        return false;
      // Path expressions (path patterns among them) and type paths; plain
      // paths (struct literals and patterns, attributes) are not tested.
      case NodeKind::PathExpr:
      case NodeKind::PathPat:
      case NodeKind::PathType:
        if (first_segment_is_self(node)) found = true;
        return true;
      case NodeKind::MacroCall: {
        const tokens::TokenStream& body = syntax::MacroCallView::of(node).body.token()->stream();
        if (!contains_fn(body) && has_self_in_token_stream(body)) found = true;
        return false;
      }
      default:
        return !syntax::is_item(node.kind);
    }
  }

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
  visitor.walk(sig);
  return visitor.found;
}

bool has_self_in_block(Node& block) {
  HasSelf visitor;
  visitor.walk(block);
  return visitor.found;
}

}  // namespace quorel::receiver
