#include "expand/pattern_bindings.h"

#include <vector>

#include "syntax/node_class.h"
#include "syntax/small_stack.h"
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
      case NodeKind::MacroPat:
        out.has_macro = true;
        [[fallthrough]];
      case NodeKind::WildcardPat:
      case NodeKind::RestPat:
        out.ignores_parts = true;
        continue;
      case NodeKind::IdentPat:
        if (!out.ref_mut) {
          const syntax::IdentPatView ident = syntax::IdentPatView::of(*node);
          if (ident.ref_kw) out.ref_mut = ident.mut_kw.token();
        }
        break;
      default:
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

namespace {

// True when matching `pattern` against a reference may bind the reference
// itself by `ref`: what stands at the top of the pattern matches the
// argument's own place; a tuple, struct, slice or `&` pattern matches what
// the reference points at. A macro may stand for anything.
bool borrows_own_place(const Node& pattern) {
  syntax::SmallStack<const Node*, 16> stack;
  stack.push(&pattern);
  while (!stack.empty()) {
    const Node* node = stack.pop();
    switch (node->kind) {
      case NodeKind::MacroPat:
        return true;
      case NodeKind::IdentPat:
        if (syntax::IdentPatView::of(*node).ref_kw) return true;
        break;
      case NodeKind::ParenPat:
      case NodeKind::OrPat:
        break;
      default:
        continue;
    }
    // The alternatives, the parenthesised pattern or the `@` subpattern.
    for (const syntax::Element& child : node->children) {
      if (child.node()) stack.push(child.node());
    }
  }
  return false;
}

}  // namespace

ParamMove param_move(const Node& param) {
  const syntax::ParamView view = syntax::ParamView::of(param);
  const Node* pattern = view.pat.node();
  if (!pattern) return ParamMove::Kept;
  if (view.type.node()->is(NodeKind::RefType)) {
    return borrows_own_place(*pattern) ? ParamMove::FromPlace : ParamMove::Kept;
  }
  if (pattern->is(NodeKind::IdentPat)) {
    const syntax::IdentPatView ident = syntax::IdentPatView::of(*pattern);
    // With an `@` subpattern the whole pattern binds the moved value.
    const bool subpattern = ident.name.end() < pattern->children.size();
    return ident.ref_kw || subpattern ? ParamMove::FromPlace : ParamMove::Ident;
  }
  if (pattern->is(NodeKind::WildcardPat)) return ParamMove::Wildcard;
  return pattern_bindings(*pattern).ignores_parts ? ParamMove::FromPlace : ParamMove::Destructure;
}

}  // namespace quorel::expand
