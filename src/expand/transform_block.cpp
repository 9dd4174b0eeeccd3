#include "expand/transform_block.h"

#include "builder/builder.h"
#include "builder/parse_back.h"
#include "expand/assoc_impl_trait.h"
#include "expand/positional_arg.h"
#include "receiver/replace_self.h"
#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/printer.h"

namespace quorel::expand {

using builder::at;
using builder::quote;
using builder::quote_into;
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

// The slot of the Block below `roots` whose braces have these spans.
Element& find_block(std::vector<Node*>& roots, tokens::Span open, tokens::Span close) {
  std::vector<Node*> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    for (size_t i = node->children.size(); i-- > 0;) {
      Element& slot = node->children[i];
      if (!slot.node) continue;
      const syntax::Delimiters* group = slot.node->group;
      if (slot.node->is(NodeKind::Block) && group && group->open == open && group->close == close) {
        return slot;
      }
      stack.push_back(slot.node);
    }
  }
  syntax::internal_error("generated body has no place for the function's block");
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
  TokenStream decls = rebindings.finish();

  if (has_receiver) receiver::replace_self_in_block(tree, block);

  // The body as written, without the inner attributes, which stay on the
  // function's own block.
  size_t first_stmt = syntax::after_attrs(block);
  Node* body = tree.make(NodeKind::Block);
  const syntax::Delimiters& braces = *block.group;
  tree.delimit(*body, braces);
  body->children.assign(block.children.begin() + static_cast<std::ptrdiff_t>(first_stmt),
                        block.children.end());

  // The templates hold an empty stand-in with the body's braces; once the
  // wrapper is parsed, the body node takes its place, so the body is never
  // printed and read again.
  Node* stand_in = tree.make(NodeKind::Block);
  tree.delimit(*stand_in, syntax::Delimiters{braces.delimiter, braces.open, braces.close,
                                             braces.whole, nullptr});

  TokenStream inner;
  bool body_inline = false;  // the body's statements go straight into the async block
  Node* ret = syntax::sig_ret(sig);
  if (!ret) {
    inner = quote("#decls let _: () = #body;", {{"decls", decls}, {"body", stand_in}});
  } else if (contains_associated_type_impl_trait(context, *syntax::last_node(*ret))) {
    if (param_count == 0) {
      body_inline = true;
    } else {
      inner = quote("#decls #body", {{"decls", decls}, {"body", stand_in}});
    }
  } else {
    Node* inferred = tree.clone(syntax::last_node(*ret));
    replace_impl_trait_with_infer(tree, *inferred);
    inner = quote(
        "if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<#ret> { "
        "    #[allow(unreachable_code)] return __ret; "
        "} "
        "#decls "
        "let __ret: #ret = #body; "
        "#[allow(unreachable_code)] __ret",
        {{"ret", inferred}, {"decls", decls}, {"body", stand_in}});
  }

  TokenStream wrapper =
      quote("Box::pin(async move { #inner })", {{"inner", inner}}, at(async_span));
  std::vector<Node*> stmts = builder::parse_stmts_from(tree, wrapper);
  if (body_inline) {
    // The async block's braces carry the span of `async`.
    find_block(stmts, async_span, async_span).node->children = std::move(body->children);
  } else {
    find_block(stmts, braces.open, braces.close).node = body;
  }
  block.children.resize(first_stmt);
  block.children.insert(block.children.end(), stmts.begin(), stmts.end());
}

}  // namespace quorel::expand
