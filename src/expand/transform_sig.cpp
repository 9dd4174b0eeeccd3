#include "expand/transform_sig.h"

#include <optional>
#include <string>

#include "bound/inferred_bound.h"
#include "builder/builder.h"
#include "builder/format.h"
#include "builder/parse_back.h"
#include "builder/skeleton.h"
#include "expand/pattern_bindings.h"
#include "expand/positional_arg.h"
#include "lifetime/collect_lifetimes.h"
#include "lifetime/impl_trait_bound.h"
#include "receiver/mut_pat.h"
#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/view.h"

namespace quorel::expand {

using bound::InferredBound;
using builder::quote;
using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using syntax::Slot;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

constexpr Span kCallSite = Span::call_site();

struct Rewrite {
  syntax::Tree& tree;
  tokens::Host& host;
  Node& sig;
  Node* where = nullptr;  // the signature's where clause, once it was needed

  // Appends `subject: bounds` to the where clause, the `:` at `colon`;
  // `subject` is a type or a Lifetime node.
  void append_predicate(Node* subject, Span colon, Node* bounds) {
    Node* predicate = tree.make(subject->is(NodeKind::Lifetime) ? NodeKind::LifetimePredicate
                                                                : NodeKind::TypePredicate);
    predicate->children.reserve(tree, 3);
    predicate->children.emplace_back(tree, subject);
    predicate->children.push_back(tree,
                                  tree.leaf(TokenTree::punct(':', tokens::Spacing::Alone, colon)));
    predicate->children.emplace_back(tree, bounds);
    if (!where) where = where_clause_or_default(tree, sig);
    syntax::append_separated(tree, *where, Element(predicate), ',', kCallSite);
  }

  // `lifetime: 'quorel`, its own tokens at `span`.
  void append_outlives_quorel(const Node& lifetime, Span span) {
    Node* bounds = tree.make(NodeKind::Bounds);
    bounds->children.emplace_back(tree, builder::lifetime_node(tree, "quorel", span));
    append_predicate(tree.clone(&lifetime), span, bounds);
  }
};

// Puts the lifetime parameters first, as the language requires, once the new
// ones were appended: each parameter keeps the comma that followed it, a
// new comma goes where the order needs one, and the list ends without one.
void lifetimes_first(syntax::Tree& tree, Node& generics) {
  static const TokenTree comma = TokenTree::punct(',', tokens::Spacing::Alone, kCallSite);
  const syntax::GenericParamsView view = syntax::GenericParamsView::of(generics);
  const syntax::Children& children = generics.children;
  size_t params = 0;
  for (const Element& e : children) params += e.is_node();
  syntax::Children ordered;
  ordered.reserve(tree, 2 * params + 1);
  ordered.push_back(tree, view.open.front);
  // Each parameter goes after the comma of the one before it in the new order.
  Element comma_before;
  for (const bool lifetimes : {true, false}) {
    for (size_t i = 0; i < children.size(); ++i) {
      const Element& e = children[i];
      if (!e.is_node() || e.node()->is(NodeKind::LifetimeParam) != lifetimes) continue;
      if (ordered.size() > 1) ordered.push_back(tree, comma_before);
      ordered.push_back(tree, e);
      const bool has_comma = i + 1 < children.size() && children[i + 1].is_punct(',');
      comma_before = has_comma ? children[i + 1] : Element(&comma);
    }
  }
  ordered.push_back(tree, view.close.front);
  generics.children = std::move(ordered);
}

// The path type of a lone identifier, such as a type parameter's name.
Node* ident_type(syntax::Tree& tree, const Element& ident) {
  Node* segment = tree.make(NodeKind::PathSegment);
  segment->children.push_back(tree, ident);
  Node* path = tree.make(NodeKind::Path);
  path->children.emplace_back(tree, segment);
  Node* type = tree.make(NodeKind::PathType);
  type->children.emplace_back(tree, path);
  return type;
}

void erase(Node& node, size_t index) {
  node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(index));
}

// The slots a lifetime and a type parameter share; `name` is the Lifetime
// node or the identifier.
struct OwnParam {
  Slot attrs, name, colon, bounds;
};

OwnParam own_param(const Node& param) {
  if (param.is(NodeKind::TypeParam)) {
    const syntax::TypeParamView v = syntax::TypeParamView::of(param);
    return {v.attrs, v.name, v.colon, v.bounds};
  }
  const syntax::LifetimeParamView v = syntax::LifetimeParamView::of(param);
  return {v.attrs, v.lifetime, v.colon, v.bounds};
}

// Step: the function's own generic parameters move their bounds into the
// where clause behind `'quorel`; a parameter with attributes keeps them and
// gets `'quorel` on itself, so that a `#[cfg]` still covers its bound.
void bound_own_params(Rewrite& r, Node& generics) {
  for (Node* param : syntax::list_items(generics)) {
    if (param->is(NodeKind::ConstParam)) continue;
    const OwnParam own = own_param(*param);
    const Element name = own.name.front;
    Span span = name.node() ? lifetime_span(*name.node()) : name.token().span();
    if (own.colon) span = own.colon.token()->span();
    if (!own.attrs) {
      // `name: 'quorel + bounds...`, the parameter's bounds moved behind it.
      Node* bounds = r.tree.make(NodeKind::Bounds);
      bounds->children.emplace_back(r.tree, builder::lifetime_node(r.tree, "quorel", span));
      bounds->children.push_back(r.tree,
                                 r.tree.leaf(TokenTree::punct('+', tokens::Spacing::Alone, span)));
      if (own.bounds) {
        const syntax::Children& moved = own.bounds.node()->children;
        bounds->children.insert(r.tree, bounds->children.end(), moved.begin(), moved.end());
        erase(*param, own.bounds.index());
      }
      if (own.colon) erase(*param, own.colon.index());
      r.append_predicate(name.node() ? r.tree.clone(name.node()) : ident_type(r.tree, name), span,
                         bounds);
    } else {
      // The bounds stay, behind a new `:`, and end in `'quorel`.
      if (own.colon) erase(*param, own.colon.index());
      Node* bounds = own.bounds.node();
      auto after_name = param->children.begin() + static_cast<std::ptrdiff_t>(own.name.end());
      if (!bounds) {
        bounds = r.tree.make(NodeKind::Bounds);
        after_name = param->children.insert(r.tree, after_name, Element(bounds));
      }
      param->children.insert(r.tree, after_name,
                             r.tree.leaf(TokenTree::punct(':', tokens::Spacing::Alone, kCallSite)));
      syntax::append_separated(r.tree, *bounds,
                               Element(builder::lifetime_node(r.tree, "quorel", kCallSite)), '+',
                               kCallSite);
    }
  }
}

// `Arc<Self>` under any path.
bool is_arc_self(const Node& path_type) {
  const syntax::PathView path =
      syntax::PathView::of(*syntax::PathTypeView::of(path_type).path.node());
  const syntax::PathSegmentView last = syntax::PathSegmentView::of(*path.segments.back.node());
  if (!last.name.token()->is_ident("Arc") || !last.args.node() ||
      !last.args.node()->is(NodeKind::GenericArgs)) {
    return false;
  }
  const Slot arg = syntax::GenericArgsView::of(*last.args.node()).args;
  if (!arg.single() || !arg.node()->is(NodeKind::TypeArg)) return false;
  const Node* type = syntax::TypeArgView::of(*arg.node()).type.node();
  return type->is(NodeKind::PathType) &&
         syntax::path_is_ident(*syntax::PathTypeView::of(*type).path.node(), "Self");
}

// `Self: B1 + B2 + 'quorel`: which marker bounds the receiver suggests.
std::vector<InferredBound> receiver_candidates(const Node* receiver) {
  if (!receiver) return {InferredBound::Send};
  const syntax::SelfParamView self = syntax::SelfParamView::of(*receiver);
  if (self.amp) return {self.ref_mut ? InferredBound::Send : InferredBound::Sync};
  if (!self.type) return {InferredBound::Send};
  const Node* type = self.type.node();
  if (type->is(NodeKind::RefType)) {
    return {syntax::RefTypeView::of(*type).mut_kw ? InferredBound::Send : InferredBound::Sync};
  }
  // `Arc<Self>`: shared across threads, so Sync and Send.
  if (type->is(NodeKind::PathType) && is_arc_self(*type)) {
    return {InferredBound::Sync, InferredBound::Send};
  }
  return {InferredBound::Send};
}

void add_self_predicate(Rewrite& r, const Context& context, bool has_default) {
  static const builder::Skeleton self_type("Self", syntax::parse_type);
  static const builder::Skeleton send("::core::marker::Send", builder::parse_one_bound);
  static const builder::Skeleton sync("::core::marker::Sync", builder::parse_one_bound);
  static const TokenTree plus = TokenTree::punct('+', tokens::Spacing::Alone, kCallSite);
  Node* bounds = r.tree.make(NodeKind::Bounds);
  if (!context.args.no_send && context.kind == Context::Kind::Trait && has_default) {
    for (InferredBound b : receiver_candidates(syntax::receiver(r.sig))) {
      if (bound::has_bound(context.supertraits, b)) continue;
      bounds->children.emplace_back(r.tree,
                                    (b == InferredBound::Send ? send : sync).instantiate(r.tree));
      bounds->children.emplace_back(r.tree, &plus);
    }
  }
  bounds->children.emplace_back(r.tree, builder::lifetime_node(r.tree, "quorel", kCallSite));
  r.append_predicate(self_type.instantiate(r.tree), kCallSite, bounds);
}

// Patterns the future binds become plain identifiers, so the function has
// no patterns the future's body would have to destructure.
void reduce_patterns(Rewrite& r, Node& param_list) {
  size_t position = 0;
  for (Node* param : syntax::list_items(param_list)) {
    if (param->is(NodeKind::Variadic)) continue;
    size_t index = position++;
    if (param->is(NodeKind::SelfParam)) {
      const Slot binding_mut = syntax::SelfParamView::of(*param).binding_mut;
      if (binding_mut) erase(*param, binding_mut.index());
      continue;
    }
    const ParamMove move = param_move(*param);
    if (move == ParamMove::Kept) continue;
    const syntax::ParamView view = syntax::ParamView::of(*param);
    Node* pattern = view.pat.node();
    if (pattern->is(NodeKind::IdentPat)) {
      // `ref` and `mut` go; the name stays, and an `@` subpattern too unless
      // the future binds it.
      const syntax::IdentPatView ident = syntax::IdentPatView::of(*pattern);
      if (move == ParamMove::FromPlace) pattern->children.truncate(ident.name.end());
      if (ident.mut_kw) erase(*pattern, ident.mut_kw.index());
      if (ident.ref_kw) erase(*pattern, ident.ref_kw.index());
    } else {
      static const builder::Skeleton binding(
          "#m #name", syntax::parse_pattern_no_top_alt,
          {{"m", builder::HoleKind::Token, "mut"}, {"name", builder::HoleKind::Token}});
      const TokenTree* name = r.tree.keep(positional_arg(index, *pattern, r.host));
      std::optional<TokenTree> m = receiver::mut_pat(*pattern);
      const TokenTree* mut_token = m ? r.tree.keep(*m) : nullptr;
      param->children[view.pat.index()] = Element(binding.instantiate(r.tree, {mut_token, name}));
    }
  }
}

}  // namespace

void transform_sig(syntax::Tree& tree, tokens::Host& host, const Context& context, Node& sig,
                   bool has_self, bool has_default) {
  Rewrite r{tree, host, sig};

  // Asynchrony: the `fn` keyword takes the place of `async`.
  const syntax::FnSigView written = syntax::FnSigView::of(sig);
  if (!written.async_kw) syntax::internal_error("signature passed without `async`");
  Span async_span = written.async_kw.token()->span();
  sig.children[written.fn_kw.index()] = tree.leaf(TokenTree::ident("fn", async_span));
  erase(sig, written.async_kw.index());

  // The return type's pieces: the arrow and the type move into the new
  // return type, which replaces the old one.
  Element arrow[2];
  Node* output;
  if (Node* ret = written.ret.node()) {
    const syntax::RetTypeView view = syntax::RetTypeView::of(*ret);
    arrow[0] = view.arrow.front;
    arrow[1] = view.arrow.back;
    output = view.type.node();
  } else {
    static const TokenStream made_arrow = quote("->");
    static const builder::Skeleton unit("()", syntax::parse_type);
    arrow[0] = Element(&made_arrow[0]);
    arrow[1] = Element(&made_arrow[1]);
    output = unit.instantiate(tree);
  }

  // Name every lifetime the inputs leave unnamed, and bound every `impl
  // Trait` parameter type by the future's lifetime.
  Node& param_list = *written.params.node();
  lifetime::CollectLifetimes lifetimes(tree, host);
  for (Node* param : syntax::list_items(param_list)) {
    if (param->is(NodeKind::SelfParam)) {
      lifetimes.visit_receiver(*param);
    } else if (param->is(NodeKind::Param)) {
      lifetimes.visit_type(*syntax::ParamView::of(*param).type.node());
    }
  }

  Node& generics = *written.generics.node();
  bound_own_params(r, generics);

  // Lifetimes of the trait or impl that the inputs name.
  for (const Node* param : context.lifetimes(tree, lifetimes.explicit_lifetimes)) {
    const Node* lifetime = syntax::LifetimeParamView::of(*param).lifetime.node();
    r.append_outlives_quorel(*lifetime, lifetime_span(*lifetime));
  }

  const syntax::GenericParamsView delimiters = syntax::GenericParamsView::of(generics);
  if (!delimiters.open) {
    Span name = written.name.token()->span();
    generics.children.insert(tree, generics.children.begin(),
                             tree.leaf(TokenTree::punct('<', tokens::Spacing::Alone, name)));
  }
  if (!delimiters.close) {
    generics.children.push_back(
        tree, tree.leaf(TokenTree::punct('>', tokens::Spacing::Alone, param_list.group->whole)));
  }

  for (Node* lifetime : lifetimes.elided) {
    Span span = lifetime_span(*lifetime);
    Node* param = tree.make(NodeKind::LifetimeParam);
    param->children.emplace_back(tree, tree.clone(lifetime));
    syntax::append_separated(tree, generics, Element(param), ',', kCallSite);
    r.append_outlives_quorel(*lifetime, span);
  }
  Node* quorel = tree.make(NodeKind::LifetimeParam);
  quorel->children.emplace_back(tree, builder::lifetime_node(tree, "quorel", kCallSite));
  syntax::append_separated(tree, generics, Element(quorel), ',', kCallSite);
  lifetimes_first(tree, generics);

  if (has_self) add_self_predicate(r, context, has_default);

  reduce_patterns(r, param_list);

  static const builder::Skeleton send_future(
      "::core::pin::Pin<Box<dyn ::core::future::Future<Output = #output> + "
      "::core::marker::Send + 'quorel>>",
      syntax::parse_type, {{"output", builder::HoleKind::Type}});
  static const builder::Skeleton local_future(
      "::core::pin::Pin<Box<dyn ::core::future::Future<Output = #output> + 'quorel>>",
      syntax::parse_type, {{"output", builder::HoleKind::Type}});
  Node* ret = tree.make(NodeKind::RetType);
  ret->children.reserve(tree, 3);
  ret->children.push_back(tree, arrow[0]);
  ret->children.push_back(tree, arrow[1]);
  ret->children.emplace_back(
      tree, (context.args.no_send ? local_future : send_future).instantiate(tree, {output}));
  const syntax::FnSigView rewritten = syntax::FnSigView::of(sig);
  if (rewritten.ret) {
    sig.children[rewritten.ret.index()] = Element(ret);
  } else {
    sig.children.insert(tree,
                        sig.children.begin() + static_cast<std::ptrdiff_t>(rewritten.params.end()),
                        Element(ret));
  }
}

}  // namespace quorel::expand
