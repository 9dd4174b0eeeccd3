#include "expand/transform_block.h"

#include "builder/builder.h"
#include "builder/parse_back.h"
#include "builder/skeleton.h"
#include "expand/assoc_impl_trait.h"
#include "expand/positional_arg.h"
#include "receiver/replace_self.h"
#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"

namespace quorel::expand {

using builder::at;
using builder::quote;
using builder::quote_into;
using syntax::Children;
using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using tokens::TokenStream;
using tokens::TokenStreamBuilder;
using tokens::TokenTree;

namespace {

// The `#[cfg(...)]` attributes of a parameter, which must also govern its
// rebinding; every other attribute stays on the parameter alone.
TokenStream cfg_attrs(const Node& param) {
  TokenStreamBuilder out;
  for (Node* attr : syntax::leading_attrs(param)) {
    Node* path = syntax::attr_path(*attr);
    if (path && syntax::path_is_ident(*path, "cfg")) syntax::print(*attr, out);
  }
  return out.finish();
}

TokenStream optional_token(const Node& node, size_t index) {
  return index == Node::npos ? TokenStream() : TokenStream({node.children[index].token()});
}

// Moves the receiver into the future as `__self`.
void rebind_receiver(const Node& receiver, TokenStreamBuilder& out) {
  size_t self_index = syntax::receiver_self_index(receiver);
  const TokenTree& self = receiver.children[self_index].token();
  size_t mut_index = syntax::receiver_kind(receiver) == syntax::ReceiverKind::Reference
                         ? syntax::receiver_reference_mut_index(receiver)
                         : syntax::receiver_binding_mut_index(receiver);
  TokenTree renamed = TokenTree::ident("__self", self.span());
  quote_into(out, "let #m #renamed = #self;",
             {{"m", optional_token(receiver, mut_index)}, {"renamed", renamed}, {"self", self}});
}

// Moves one typed parameter into the future under the name the body uses.
void rebind_param(const Node& param, size_t index, tokens::Host& host, TokenStreamBuilder& out) {
  const Node* type = syntax::param_type(param);
  const Node* pattern = syntax::param_pattern(param);
  if (type->is(NodeKind::RefType) || !pattern) return;
  TokenStream attrs = cfg_attrs(param);
  if (pattern->is(NodeKind::IdentPat)) {
    size_t mut_index = pattern->token_index("mut");
    size_t ident_index = 0;
    while (pattern->children[ident_index].is_ident("ref") ||
           pattern->children[ident_index].is_ident("mut")) {
      ++ident_index;
    }
    const TokenTree& name = pattern->children[ident_index].token();
    quote_into(out, "#attrs let #m #name = #name;",
               {{"attrs", attrs}, {"m", optional_token(*pattern, mut_index)}, {"name", name}});
  } else if (pattern->is(NodeKind::WildcardPat)) {
    TokenTree arg = positional_arg(index, *pattern, host);
    quote_into(out, "#attrs let #arg = #arg;", {{"attrs", attrs}, {"arg", arg}});
  } else {
    TokenTree arg = positional_arg(index, *pattern, host);
    quote_into(out, "#attrs let #pat = { let #arg = #arg; #arg };",
               {{"attrs", attrs}, {"pat", pattern}, {"arg", arg}});
  }
}

}  // namespace

void transform_block(syntax::Tree& tree, tokens::Host& host, const Context& context,
                     const Node& sig, Node& block) {
  size_t async_index = syntax::sig_async_index(sig);
  if (async_index == Node::npos) syntax::internal_error("body passed without `async` signature");
  const tokens::Span async_span = sig.children[async_index].token().span();

  // Rebindings, one entry per parameter.
  TokenStreamBuilder rebindings;
  bool has_receiver = false;
  size_t param_count = 0;
  for (Node* param : syntax::params(*syntax::sig_params(sig))) {
    if (param->is(NodeKind::Variadic)) continue;
    size_t index = param_count++;
    if (param->is(NodeKind::SelfParam)) {
      has_receiver = true;
      rebind_receiver(*param, rebindings);
    } else {
      rebind_param(*param, index, host, rebindings);
    }
  }
  // The rebindings as statements (the children of a scratch node).
  static const Children no_decls(syntax::ArenaAllocator<Element>(nullptr));
  const Children& decls =
      rebindings.empty()
          ? no_decls
          : builder::parse_as(tree, rebindings.finish(), builder::parse_stmt_list, "statements")
                ->children;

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

  using builder::HoleKind;
  using builder::Skeleton;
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
