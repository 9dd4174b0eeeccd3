/*
 * Finds and rewrites `impl Trait` in return types with two small visitors run by `syntax::walk`
 * over the whole type, so nested types are reached too. One only sets a flag when it meets a
 * matching `Self::Name`; the other changes nodes in place, so pointers to the type stay valid.
 */
#include "expand/assoc_impl_trait.h"

#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::expand {

using syntax::Node;
using syntax::NodeKind;
using syntax::Walk;

namespace {

const tokens::TokenTree& segment_name(const Node& segment) {
  return *syntax::PathSegmentView::of(segment).name.token();
}

class AssociatedTypeImplTraits : public syntax::Visitor {
 public:
  explicit AssociatedTypeImplTraits(const std::unordered_set<std::string_view>& names)
      : names_(names) {}
  bool found = false;

  Walk visit(Node& node) override {
    if (node.is(NodeKind::PathType)) {
      const syntax::PathView path =
          syntax::PathView::of(*syntax::PathTypeView::of(node).path.node());
      // `Self::Name`: two segments, the `::` between.
      const syntax::Slot& segments = path.segments;
      // The range counts separators as well: `Self`, `:`, `:` and `Name` make 4 elements, while
      // `Self::A::B` makes 7 and is refused.
      if (!path.qself && segments.end() - segments.index() == 4 &&
          segment_name(*segments.front.node()).is_ident("Self") &&
          names_.count(segment_name(*segments.back.node()).text())) {
        found = true;
      }
    }
    return Walk::Continue;
  }

 private:
  const std::unordered_set<std::string_view>& names_;
};

class ReplaceImplTraitWithInfer : public syntax::Visitor {
 public:
  explicit ReplaceImplTraitWithInfer(syntax::Tree& tree) : tree_(tree) {}

  Walk visit(Node& node) override {
    if (node.is(NodeKind::ImplTraitType)) {
      // Read the span before clearing, since the `impl` token is reached through the node's
      // children.
      tokens::Span impl = syntax::ImplTraitTypeView::of(node).impl_kw.token()->span();
      node.kind = NodeKind::InferType;
      // Drops the bounds with everything inside them, so `impl Iterator<Item = impl Send>` becomes
      // a single `_`.
      node.children.clear();
      node.children.push_back(tree_, tree_.leaf(tokens::TokenTree::ident("_", impl)));
    }
    return Walk::Continue;
  }

 private:
  syntax::Tree& tree_;
};

}  // namespace

bool contains_associated_type_impl_trait(const Context& context, Node& type) {
  // The set may be null, so this check must precede the dereference below.
  if (context.kind != Context::Kind::Impl || !context.impl_trait_assoc_types) return false;
  AssociatedTypeImplTraits visitor(*context.impl_trait_assoc_types);
  syntax::walk(type, visitor);
  return visitor.found;
}

void replace_impl_trait_with_infer(syntax::Tree& tree, Node& type) {
  ReplaceImplTraitWithInfer visitor(tree);
  syntax::walk(type, visitor);
}

}  // namespace quorel::expand
