#include "receiver/has_self.h"

#include "receiver/token_search.h"
#include "syntax/ast.h"
#include "syntax/node_class.h"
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
        const tokens::TokenStream& body = node.children.back().token().stream();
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
    std::vector<Node*> segments = syntax::path_segments(*path);
    return !segments.empty() && syntax::segment_ident(*segments[0]).is_ident("Self");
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
