#include "expand/transform_sig.h"

#include <optional>
#include <string>

#include "bound/inferred_bound.h"
#include "builder/builder.h"
#include "builder/format.h"
#include "builder/parse_back.h"
#include "builder/skeleton.h"
#include "expand/positional_arg.h"
#include "lifetime/collect_lifetimes.h"
#include "lifetime/impl_trait_bound.h"
#include "receiver/mut_pat.h"
#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/grammar.h"

namespace quorel::expand {

using bound::InferredBound;
using builder::quote;
using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

constexpr Span kCallSite = Span::call_site();

struct Rewrite {
  syntax::Tree& tree;
  tokens::Host& host;
  Node& sig;

  // Appends `subject: bounds` to the where clause, the `:` at `colon`;
  // `subject` is a type or a Lifetime node.
  void append_predicate(Node* subject, Span colon, Node* bounds) {
    Node* predicate = tree.make(subject->is(NodeKind::Lifetime) ? NodeKind::LifetimePredicate
                                                                : NodeKind::TypePredicate);
    predicate->children.reserve(3);
    predicate->children.emplace_back(subject);
    predicate->children.push_back(tree.leaf(TokenTree::punct(':', tokens::Spacing::Alone, colon)));
    predicate->children.emplace_back(bounds);
    Node* where = where_clause_or_default(tree, sig);
    syntax::append_separated(tree, *where, Element(predicate), ',', kCallSite);
  }

  // `lifetime: 'quorel`, its own tokens at `span`.
  void append_outlives_quorel(const Node& lifetime, Span span) {
    Node* bounds = tree.make(NodeKind::Bounds);
    bounds->children.emplace_back(builder::lifetime_node(tree, "quorel", span));
    append_predicate(tree.clone(&lifetime), span, bounds);
  }
};

// Puts the lifetime parameters first, as the language requires, once the new
// ones were appended: each parameter keeps the comma that followed it, a
// new comma goes where the order needs one, and the list ends without one.
void lifetimes_first(syntax::Tree& tree, Node& generics) {
  static const TokenTree comma = TokenTree::punct(',', tokens::Spacing::Alone, kCallSite);
  struct Param {
    Element param;
    Element comma;
  };
  std::vector<Param> lifetimes, others;
  Element open, close;
  const syntax::Children& children = generics.children;
  for (size_t i = 0; i < children.size(); ++i) {
    const Element& e = children[i];
    if (e.is_node()) {
      bool has_comma = i + 1 < children.size() && children[i + 1].is_punct(',');
      Param p{e, has_comma ? children[i + 1] : Element(&comma)};
      (e.node->is(NodeKind::LifetimeParam) ? lifetimes : others).push_back(p);
    } else if (e.is_punct('<') && !open.leaf) {
      open = e;
    } else if (e.is_punct('>')) {
      close = e;
    }
  }
  lifetimes.insert(lifetimes.end(), others.begin(), others.end());
  syntax::Children ordered(syntax::ArenaAllocator<Element>(tree.arena()));
  ordered.reserve(2 * lifetimes.size() + 1);
  ordered.push_back(open);
  for (size_t i = 0; i < lifetimes.size(); ++i) {
    if (i > 0) ordered.push_back(lifetimes[i - 1].comma);
    ordered.push_back(lifetimes[i].param);
  }
  ordered.push_back(close);
  generics.children = std::move(ordered);
}

// The path type of a lone identifier, such as a type parameter's name.
Node* ident_type(syntax::Tree& tree, const Element& ident) {
  Node* segment = tree.make(NodeKind::PathSegment);
  segment->children.push_back(ident);
  Node* path = tree.make(NodeKind::Path);
  path->children.emplace_back(segment);
  Node* type = tree.make(NodeKind::PathType);
  type->children.emplace_back(path);
  return type;
}

void erase(Node& node, size_t index) {
  node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(index));
}

// Step: the function's own generic parameters move their bounds into the
// where clause behind `'quorel`; a parameter with attributes keeps them and
// gets `'quorel` on itself, so that a `#[cfg]` still covers its bound.
void bound_own_params(Rewrite& r, Node& generics) {
  for (Node* param : syntax::generic_params(generics)) {
    if (param->is(NodeKind::ConstParam)) continue;
    bool is_type = param->is(NodeKind::TypeParam);
    size_t name_index = syntax::after_attrs(*param);
    Span span = is_type ? param->children[name_index].token().span()
                        : syntax::lifetime_span(*param->children[name_index].node);
    size_t colon = syntax::param_colon_index(*param);
    if (colon != Node::npos) {
      span = param->children[colon].token().span();
      erase(*param, colon);
    }
    const Element name = param->children[name_index];
    if (syntax::leading_attrs(*param).empty()) {
      // `name: 'quorel + bounds...`, the parameter's bounds moved behind it.
      Node* bounds = r.tree.make(NodeKind::Bounds);
      bounds->children.emplace_back(builder::lifetime_node(r.tree, "quorel", span));
      bounds->children.push_back(r.tree.leaf(TokenTree::punct('+', tokens::Spacing::Alone, span)));
      size_t bounds_index = param->child_index(NodeKind::Bounds);
      if (bounds_index != Node::npos) {
        const syntax::Children& own = param->children[bounds_index].node->children;
        bounds->children.insert(bounds->children.end(), own.begin(), own.end());
        erase(*param, bounds_index);
      }
      r.append_predicate(name.node ? r.tree.clone(name.node) : ident_type(r.tree, name), span,
                         bounds);
    } else {
      // The bounds stay, behind a new `:`, and end in `'quorel`.
      Node* bounds = param->child(NodeKind::Bounds);
      auto after_name = param->children.begin() + static_cast<std::ptrdiff_t>(name_index + 1);
      if (!bounds) {
        bounds = r.tree.make(NodeKind::Bounds);
        after_name = param->children.insert(after_name, Element(bounds));
      }
      param->children.insert(after_name,
                             r.tree.leaf(TokenTree::punct(':', tokens::Spacing::Alone, kCallSite)));
      syntax::append_separated(r.tree, *bounds,
                               Element(builder::lifetime_node(r.tree, "quorel", kCallSite)), '+',
                               kCallSite);
    }
  }
}

// `Self: B1 + B2 + 'quorel`: which marker bounds the receiver suggests.
std::vector<InferredBound> receiver_candidates(const Node* receiver) {
  using K = syntax::ReceiverKind;
  if (!receiver) return {InferredBound::Send};
  switch (syntax::receiver_kind(*receiver)) {
    case K::Value:
      return {InferredBound::Send};
    case K::Reference:
      return {syntax::receiver_reference_mut_index(*receiver) == Node::npos ? InferredBound::Sync
                                                                            : InferredBound::Send};
    case K::Typed:
      break;
  }
  const Node* type = syntax::receiver_type(*receiver);
  if (type->is(NodeKind::RefType)) {
    return {type->token("mut") ? InferredBound::Send : InferredBound::Sync};
  }
  if (type->is(NodeKind::PathType)) {
    // `Arc<Self>` under any path: shared across threads, so Sync and Send.
    const Node* path = type->child(NodeKind::Path);
    std::vector<Node*> segments = syntax::path_segments(*path);
    if (!segments.empty() && syntax::segment_ident(*segments.back()).is_ident("Arc")) {
      const Node* args = syntax::segment_args(*segments.back());
      if (args && args->is(NodeKind::GenericArgs)) {
        std::vector<Node*> items = syntax::list_items(*args);
        if (items.size() == 1 && items[0]->is(NodeKind::TypeArg)) {
          const Node* arg = syntax::last_node(*items[0]);
          if (arg->is(NodeKind::PathType) &&
              syntax::path_is_ident(*arg->child(NodeKind::Path), "Self")) {
            return {InferredBound::Sync, InferredBound::Send};
          }
        }
      }
    }
  }
  return {InferredBound::Send};
}

void add_self_predicate(Rewrite& r, const Context& context, bool has_default, bool no_send) {
  static const builder::Skeleton self_type("Self", syntax::parse_type);
  static const builder::Skeleton send("::core::marker::Send", builder::parse_one_bound);
  static const builder::Skeleton sync("::core::marker::Sync", builder::parse_one_bound);
  static const TokenTree plus = TokenTree::punct('+', tokens::Spacing::Alone, kCallSite);
  Node* bounds = r.tree.make(NodeKind::Bounds);
  if (!no_send && context.kind == Context::Kind::Trait && has_default) {
    for (InferredBound b : receiver_candidates(syntax::receiver(r.sig))) {
      if (bound::has_bound(context.supertraits, b)) continue;
      bounds->children.emplace_back((b == InferredBound::Send ? send : sync).instantiate(r.tree));
      bounds->children.emplace_back(&plus);
    }
  }
  bounds->children.emplace_back(builder::lifetime_node(r.tree, "quorel", kCallSite));
  r.append_predicate(self_type.instantiate(r.tree), kCallSite, bounds);
}

// Patterns of parameters passed by value become plain identifiers, so the
// function has no patterns the future's body would have to destructure.
void reduce_patterns(Rewrite& r, Node& param_list) {
  size_t position = 0;
  for (Node* param : syntax::params(param_list)) {
    if (param->is(NodeKind::Variadic)) continue;
    size_t index = position++;
    if (param->is(NodeKind::SelfParam)) {
      size_t binding_mut = syntax::receiver_binding_mut_index(*param);
      if (binding_mut != Node::npos) erase(*param, binding_mut);
      continue;
    }
    Node* type = syntax::param_type(*param);
    size_t pattern_index = syntax::param_pattern_index(*param);
    if (pattern_index != Node::npos && !type->is(NodeKind::RefType)) {
      Node* pattern = param->children[pattern_index].node;
      if (pattern->is(NodeKind::IdentPat)) {
        // `ref` and `mut` go; the name and any `@` subpattern stay.
        size_t i;
        while ((i = pattern->token_index("ref")) != Node::npos) erase(*pattern, i);
        if ((i = pattern->token_index("mut")) != Node::npos) erase(*pattern, i);
      } else {
        static const builder::Skeleton binding(
            "#m #name", syntax::parse_pattern_no_top_alt,
            {{"m", builder::HoleKind::Token, "mut"}, {"name", builder::HoleKind::Token}});
        const TokenTree* name = r.tree.keep(positional_arg(index, *pattern, r.host));
        std::optional<TokenTree> m = receiver::mut_pat(*pattern);
        const TokenTree* mut_token = m ? r.tree.keep(*m) : nullptr;
        param->children[pattern_index] = Element(binding.instantiate(r.tree, {mut_token, name}));
      }
    }
    lifetime::add_lifetime_to_impl_trait(r.tree, *type);
  }
}

}  // namespace

void transform_sig(syntax::Tree& tree, tokens::Host& host, const Context& context, Node& sig,
                   bool has_self, bool has_default, bool no_send) {
  Rewrite r{tree, host, sig};

  // Asynchrony: the `fn` keyword takes the place of `async`.
  size_t async_index = syntax::sig_async_index(sig);
  if (async_index == Node::npos) syntax::internal_error("signature passed without `async`");
  Span async_span = sig.children[async_index].token().span();
  erase(sig, async_index);
  size_t fn_index = syntax::sig_fn_index(sig);
  sig.children[fn_index] = tree.leaf(TokenTree::ident("fn", async_span));

  // The return type's pieces: the arrow and the type move into the new
  // return type, which replaces the old one.
  Element arrow[2];
  Node* output;
  if (Node* ret = syntax::sig_ret(sig)) {
    arrow[0] = ret->children[0];
    arrow[1] = ret->children[1];
    output = syntax::last_node(*ret);
  } else {
    static const TokenStream made_arrow = quote("->");
    static const builder::Skeleton unit("()", syntax::parse_type);
    arrow[0] = Element(&made_arrow[0]);
    arrow[1] = Element(&made_arrow[1]);
    output = unit.instantiate(tree);
  }

  // Name every lifetime the inputs leave unnamed.
  Node& param_list = *syntax::sig_params(sig);
  lifetime::CollectLifetimes lifetimes(tree, host);
  for (Node* param : syntax::params(param_list)) {
    if (param->is(NodeKind::SelfParam)) {
      lifetimes.visit_receiver(*param);
    } else if (param->is(NodeKind::Param)) {
      lifetimes.visit_type(*syntax::param_type(*param));
    }
  }

  Node& generics = *syntax::sig_generics(sig);
  bound_own_params(r, generics);

  // Lifetimes of the trait or impl that the inputs name.
  for (const Node* param : context.lifetimes(lifetimes.explicit_lifetimes)) {
    const Node* lifetime = syntax::lifetime_param_lifetime(*param);
    r.append_outlives_quorel(*lifetime, syntax::lifetime_span(*lifetime));
  }

  if (!syntax::generics_has_open(generics)) {
    Span name = sig.children[syntax::sig_name_index(sig)].token().span();
    generics.children.insert(generics.children.begin(),
                             tree.leaf(TokenTree::punct('<', tokens::Spacing::Alone, name)));
  }
  if (!syntax::generics_has_close(generics)) {
    generics.children.push_back(
        tree.leaf(TokenTree::punct('>', tokens::Spacing::Alone, param_list.group->whole)));
  }

  for (Node* lifetime : lifetimes.elided) {
    Span span = syntax::lifetime_span(*lifetime);
    Node* param = tree.make(NodeKind::LifetimeParam);
    param->children.emplace_back(tree.clone(lifetime));
    syntax::append_separated(tree, generics, Element(param), ',', kCallSite);
    r.append_outlives_quorel(*lifetime, span);
  }
  Node* quorel = tree.make(NodeKind::LifetimeParam);
  quorel->children.emplace_back(builder::lifetime_node(tree, "quorel", kCallSite));
  syntax::append_separated(tree, generics, Element(quorel), ',', kCallSite);
  lifetimes_first(tree, generics);

  if (has_self) add_self_predicate(r, context, has_default, no_send);

  reduce_patterns(r, param_list);

  static const builder::Skeleton send_future(
      "::core::pin::Pin<Box<dyn ::core::future::Future<Output = #output> + "
      "::core::marker::Send + 'quorel>>",
      syntax::parse_type, {{"output", builder::HoleKind::Type}});
  static const builder::Skeleton local_future(
      "::core::pin::Pin<Box<dyn ::core::future::Future<Output = #output> + 'quorel>>",
      syntax::parse_type, {{"output", builder::HoleKind::Type}});
  Node* ret = tree.make(NodeKind::RetType);
  ret->children.reserve(3);
  ret->children.push_back(arrow[0]);
  ret->children.push_back(arrow[1]);
  ret->children.emplace_back((no_send ? local_future : send_future).instantiate(tree, {output}));
  size_t ret_index = sig.child_index(NodeKind::RetType);
  if (ret_index != Node::npos) {
    sig.children[ret_index] = Element(ret);
  } else {
    size_t after_params = sig.child_index(NodeKind::ParamList) + 1;
    sig.children.insert(sig.children.begin() + static_cast<std::ptrdiff_t>(after_params),
                        Element(ret));
  }
}

}  // namespace quorel::expand
