#include "receiver/mut_pat.h"

#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::receiver {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using syntax::Walk;

namespace {

class HasMutPat : public syntax::Visitor {
 public:
  std::optional<tokens::TokenTree> mut_token;

  Walk visit(Node& node) override {
    if (!node.is(NodeKind::IdentPat)) return Walk::Continue;
    if (const tokens::TokenTree* m = syntax::IdentPatView::of(node).mut_kw.token()) {
      // A later binding overrides; the subpattern of a `mut` binding is not
      // looked into.
      mut_token = *m;
      return Walk::Skip;
    }
    return Walk::Continue;
  }
};

}  // namespace

std::optional<tokens::TokenTree> mut_pat(Node& pattern) {
  HasMutPat visitor;
  syntax::walk(pattern, visitor);
  return visitor.mut_token;
}

}  // namespace quorel::receiver
