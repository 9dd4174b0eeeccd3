#include "expand/transform_block.h"

#include "builder/parse_back.h"
#include "builder/skeleton.h"
#include "expand/assoc_impl_trait.h"
#include "expand/pattern_bindings.h"
#include "expand/positional_arg.h"
#include "receiver/replace_self.h"
#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/view.h"

namespace quorel::expand {

using syntax::Children;
using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using tokens::TokenTree;

namespace {

using builder::HoleKind;
using builder::Skeleton;

// `let mut? name = value;`, for every rebinding that moves a value.
const Skeleton& let_binding() {
  static const Skeleton let(
      "let #m #name = #value;", syntax::parse_stmt,
      {{"m", HoleKind::Token, "mut"}, {"name", HoleKind::Token}, {"value", HoleKind::Token}});
  return let;
}

// Copies of the `#[cfg(...)]` attributes of a parameter, which must also
// govern its rebinding, put in front of the rebinding; every other attribute
// stays on the parameter alone.
void add_cfg_attrs(syntax::Tree& tree, const Node& param, Node& rebinding) {
  size_t at = 0;
  for (Node* attr : syntax::leading_attrs(param)) {
    const Node* body = syntax::AttrView::of(*attr).body.node();
    if (!syntax::path_is_ident(*syntax::AttrBodyView::of(*body).path.node(), "cfg")) continue;
    rebinding.children.insert(tree, rebinding.children.begin() + static_cast<std::ptrdiff_t>(at++),
                              Element(tree.clone(attr)));
  }
}

// Moves the receiver into the future as `__self`.
Node* rebind_receiver(syntax::Tree& tree, const Node& receiver) {
  const syntax::SelfParamView view = syntax::SelfParamView::of(receiver);
  const TokenTree* self = view.self_kw.token();
  const TokenTree* mut = (view.amp ? view.ref_mut : view.binding_mut).token();
  const TokenTree* renamed = tree.keep(TokenTree::ident("__self", self->span()));
  return let_binding().instantiate(tree, {mut, renamed, self});
}

// Puts `rebinding` in `decls`, behind copies of the parameter's `#[cfg]`s.
void add_rebinding(syntax::Tree& tree, const Node& param, Node* rebinding, Children& decls) {
  add_cfg_attrs(tree, param, *rebinding);
  decls.emplace_back(tree, rebinding);
}

// Moves the argument `place` into the future, then binds `pattern` from it
// there, as a function binds its parameters: what the pattern borrows or
// leaves unbound lives in `place` until the body ends. `place` is declared
// with `ref_mut` when the pattern takes a `ref mut` of it.
void bind_from_place(syntax::Tree& tree, const Node& param, const TokenTree* place,
                     const Node& pattern, const TokenTree* ref_mut, Children& decls) {
  static const Skeleton bind("let #pat = #place;", syntax::parse_stmt,
                             {{"pat", HoleKind::Pattern}, {"place", HoleKind::Token}});
  add_rebinding(tree, param, let_binding().instantiate(tree, {ref_mut, place, place}), decls);
  add_rebinding(tree, param, bind.instantiate(tree, {tree.clone(&pattern), place}), decls);
}

// Moves one typed parameter into the future under the name the body uses;
// adds nothing when it needs no rebinding.
void rebind_param(syntax::Tree& tree, const Node& param, size_t index, tokens::Host& host,
                  Children& decls) {
  const syntax::ParamView view = syntax::ParamView::of(param);
  const Node* pattern = view.pat.node();
  if (view.type.node()->is(NodeKind::RefType) || !pattern) return;
  if (pattern->is(NodeKind::IdentPat)) {
    const syntax::IdentPatView ident = syntax::IdentPatView::of(*pattern);
    const TokenTree* name = ident.name.token();
    if (ident.ref_kw) {
      // `ref x` borrows from the argument, which the future must own first.
      bind_from_place(tree, param, name, *pattern, ident.mut_kw.token(), decls);
      return;
    }
    add_rebinding(tree, param, let_binding().instantiate(tree, {ident.mut_kw.token(), name, name}),
                  decls);
    return;
  }
  const TokenTree* arg = tree.keep(positional_arg(index, *pattern, host));
  if (pattern->is(NodeKind::WildcardPat)) {
    add_rebinding(
        tree, param,
        let_binding().instantiate(tree, {static_cast<const TokenTree*>(nullptr), arg, arg}), decls);
    return;
  }
  PatternBindings bindings = pattern_bindings(*pattern);
  if (bindings.ignores_parts) {
    // What no name binds stays in the argument until the body ends.
    bind_from_place(tree, param, arg, *pattern, bindings.ref_mut, decls);
    return;
  }
  static const Skeleton destructure("let #pat = { let #arg = #value; #tail };", syntax::parse_stmt,
                                    {{"pat", HoleKind::Pattern},
                                     {"arg", HoleKind::Token},
                                     {"value", HoleKind::Token},
                                     {"tail", HoleKind::Token}});
  add_rebinding(tree, param, destructure.instantiate(tree, {tree.clone(pattern), arg, arg, arg}),
                decls);
}

}  // namespace

void transform_block(syntax::Tree& tree, tokens::Host& host, const Context& context,
                     const Node& sig, Node& block) {
  const syntax::FnSigView view = syntax::FnSigView::of(sig);
  if (!view.async_kw) syntax::internal_error("body passed without `async` signature");
  const tokens::Span async_span = view.async_kw.token()->span();

  // Rebindings, one per parameter that needs one.
  Children decls;
  bool has_receiver = false;
  size_t param_count = 0;
  for (Node* param : syntax::list_items(*view.params.node())) {
    if (param->is(NodeKind::Variadic)) continue;
    size_t index = param_count++;
    if (param->is(NodeKind::SelfParam)) {
      has_receiver = true;
      decls.emplace_back(tree, rebind_receiver(tree, *param));
    } else {
      rebind_param(tree, *param, index, host, decls);
    }
  }
  if (has_receiver) receiver::replace_self_in_block(tree, host, block);

  // The body as written, without the inner attributes, which stay on the
  // function's own block.
  size_t first_stmt = syntax::after_attrs(block);
  Node* body = tree.make(NodeKind::Block);
  const syntax::Delimiters& braces = *block.group;
  tree.delimit(*body, braces);
  body->children.assign(tree, block.children.begin() + static_cast<std::ptrdiff_t>(first_stmt),
                        block.children.end());

  // The body goes into the templates as a block expression, as it is.
  Node* body_expr = tree.make(NodeKind::BlockExpr);
  body_expr->children.emplace_back(tree, body);

  static const Skeleton unit_body("#decls; let _: () = #body;", builder::parse_stmt_list,
                                  {{"decls", HoleKind::Stmts}, {"body", HoleKind::Expr}});
  static const Skeleton opaque_body("#decls; #body", builder::parse_stmt_list,
                                    {{"decls", HoleKind::Stmts}, {"body", HoleKind::Expr}});
  static const Skeleton typed_body(
      "if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<#guard> { "
      "    #[allow(unreachable_code)] return __ret; "
      "} "
      "#decls; "
      "let __ret: #ret = #body; "
      "#[allow(unreachable_code)] __ret",
      builder::parse_stmt_list,
      {{"guard", HoleKind::Type},
       {"decls", HoleKind::Stmts},
       {"ret", HoleKind::Type},
       {"body", HoleKind::Expr}});
  static const Skeleton wrapper("Box::pin(async move { #inner; })", syntax::parse_stmt,
                                {{"inner", HoleKind::Stmts}});

  const Children* inner;  // the async block's statements
  Node* output = view.ret ? syntax::RetTypeView::of(*view.ret.node()).type.node() : nullptr;
  if (!output) {
    inner = &unit_body.instantiate(tree, {decls, body_expr})->children;
  } else if (contains_associated_type_impl_trait(context, *output)) {
    // Without parameters, the body's statements go straight into the async
    // block, whose braces carry the span of `async`.
    inner = param_count == 0 ? &body->children
                             : &opaque_body.instantiate(tree, {decls, body_expr})->children;
  } else {
    Node* guard = tree.clone(output);
    replace_impl_trait_with_infer(tree, *guard);
    Node* typed = tree.clone(guard);
    inner = &typed_body.instantiate(tree, {guard, decls, typed, body_expr})->children;
  }

  block.children.truncate(first_stmt);
  block.children.emplace_back(tree, wrapper.instantiate(tree, {*inner}, async_span));
}

}  // namespace quorel::expand
