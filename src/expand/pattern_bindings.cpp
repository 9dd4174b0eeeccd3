/*
 * Walks the pattern tree depth first with an explicit stack, noting whether a part may go unnamed
 * and which `ref mut` comes first.
 */
#include "expand/pattern_bindings.h"

#include <vector>

#include "syntax/node_class.h"
#include "syntax/view.h"

namespace quorel::expand {

using syntax::Node;
using syntax::NodeKind;

PatternBindings pattern_bindings(const Node& pattern) {
  PatternBindings out;
  std::vector<const Node*> stack{&pattern};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    switch (node->kind) {
      case NodeKind::WildcardPat:
      case NodeKind::RestPat:
      case NodeKind::MacroPat:
        out.ignores_parts = true;
        continue;
      case NodeKind::IdentPat:
        // In `(ref mut a, ref mut b)` the `mut` of `a` is kept; a plain `ref` leaves the search
        // open.
        if (!out.ref_mut) {
          const syntax::IdentPatView ident = syntax::IdentPatView::of(*node);
          if (ident.ref_kw) out.ref_mut = ident.mut_kw.token();
        }
        break;
      default:
        // Skips the whole subtree, so a pattern nested in an expression can set neither field.
        if (syntax::is_expression(node->kind)) continue;
        break;
    }
    // Children in reverse, so they come off the stack in source order.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
      if (child->node()) stack.push_back(child->node());
    }
  }
  return out;
}

}  // namespace quorel::expand
