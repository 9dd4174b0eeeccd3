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
    Node* path = syntax::attr_path(*attr);
    if (!path || !syntax::path_is_ident(*path, "cfg")) continue;
    rebinding.children.insert(rebinding.children.begin() + static_cast<std::ptrdiff_t>(at++),
                              Element(tree.clone(attr)));
  }
}

const TokenTree* optional_token(const Node& node, size_t index) {
  return index == Node::npos ? nullptr : node.children[index].leaf;
}

// Moves the receiver into the future as `__self`.
Node* rebind_receiver(syntax::Tree& tree, const Node& receiver) {
  size_t self_index = syntax::receiver_self_index(receiver);
  const TokenTree* self = receiver.children[self_index].leaf;
  size_t mut_index = syntax::receiver_kind(receiver) == syntax::ReceiverKind::Reference
                         ? syntax::receiver_reference_mut_index(receiver)
                         : syntax::receiver_binding_mut_index(receiver);
  const TokenTree* renamed = tree.keep(TokenTree::ident("__self", self->span()));
  return let_binding().instantiate(tree, {optional_token(receiver, mut_index), renamed, self});
}

// Puts `rebinding` in `decls`, behind copies of the parameter's `#[cfg]`s.
void add_rebinding(syntax::Tree& tree, const Node& param, Node* rebinding, Children& decls) {
  add_cfg_attrs(tree, param, *rebinding);
  decls.emplace_back(rebinding);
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
  const Node* type = syntax::param_type(param);
  const Node* pattern = syntax::param_pattern(param);
  if (type->is(NodeKind::RefType) || !pattern) return;
  if (pattern->is(NodeKind::IdentPat)) {
    size_t mut_index = pattern->token_index("mut");
    size_t ident_index = 0;
    while (pattern->children[ident_index].is_ident("ref") ||
           pattern->children[ident_index].is_ident("mut")) {
      ++ident_index;
    }
    const TokenTree* name = pattern->children[ident_index].leaf;
    if (pattern->token("ref")) {
      // `ref x` borrows from the argument, which the future must own first.
      bind_from_place(tree, param, name, *pattern, optional_token(*pattern, mut_index), decls);
      return;
    }
    add_rebinding(
        tree, param,
        let_binding().instantiate(tree, {optional_token(*pattern, mut_index), name, name}), decls);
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
  size_t async_index = syntax::sig_async_index(sig);
  if (async_index == Node::npos) syntax::internal_error("body passed without `async` signature");
  const tokens::Span async_span = sig.children[async_index].token().span();

  // Rebindings, one per parameter that needs one.
  Children decls(syntax::ArenaAllocator<Element>(tree.arena()));
  bool has_receiver = false;
  size_t param_count = 0;
  for (Node* param : syntax::params(*syntax::sig_params(sig))) {
    if (param->is(NodeKind::Variadic)) continue;
    size_t index = param_count++;
    if (param->is(NodeKind::SelfParam)) {
      has_receiver = true;
      decls.emplace_back(rebind_receiver(tree, *param));
    } else {
      rebind_param(tree, *param, index, host, decls);
    }
  }
  if (has_receiver) receiver::replace_self_in_block(tree, block);

  // The body as written, without the inner attributes, which stay on the
  // function's own block.
  size_t first_stmt = syntax::after_attrs(block);
  Node* body = tree.make(NodeKind::Block);
  const syntax::Delimiters& braces = *block.group;
  tree.delimit(*body, braces);
  body->children.assign(block.children.begin() + static_cast<std::ptrdiff_t>(first_stmt),
                        block.children.end());

  // The body goes into the templates as a block expression, as it is.
  Node* body_expr = tree.make(NodeKind::BlockExpr);
  body_expr->children.emplace_back(body);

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
  Node* ret = syntax::sig_ret(sig);
  if (!ret) {
    inner = &unit_body.instantiate(tree, {decls, body_expr})->children;
  } else if (contains_associated_type_impl_trait(context, *syntax::last_node(*ret))) {
    // Without parameters, the body's statements go straight into the async
    // block, whose braces carry the span of `async`.
    inner = param_count == 0 ? &body->children
                             : &opaque_body.instantiate(tree, {decls, body_expr})->children;
  } else {
    Node* guard = tree.clone(syntax::last_node(*ret));
    replace_impl_trait_with_infer(tree, *guard);
    Node* typed = tree.clone(guard);
    inner = &typed_body.instantiate(tree, {guard, decls, typed, body_expr})->children;
  }

  block.children.resize(first_stmt);
  block.children.emplace_back(wrapper.instantiate(tree, {*inner}, async_span));
}

}  // namespace quorel::expand
