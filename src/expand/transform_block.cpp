#include "expand/transform_block.h"

#include "builder/parse_back.h"
#include "builder/skeleton.h"
#include "expand/assoc_impl_trait.h"
#include "expand/param_attrs.h"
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

// Moves the receiver into the future as `__self`.
Node* rebind_receiver(syntax::Tree& tree, const Node& receiver) {
  const syntax::SelfParamView view = syntax::SelfParamView::of(receiver);
  const TokenTree* self = view.self_kw.token();
  const TokenTree* mut = (view.amp ? view.ref_mut : view.binding_mut).token();
  const TokenTree* renamed = tree.keep(TokenTree::ident("__self", self->span()));
  return let_binding().instantiate(tree, {mut, renamed, self});
}

// Adds the statements that move one typed parameter into the future.
class ParamRebinding {
 public:
  ParamRebinding(syntax::Tree& tree, tokens::Host& host, Node& param, Children& decls)
      : tree_(tree), host_(host), param_(param), decls_(decls) {}

  void add(size_t index) {
    const ParamMove move = param_move(param_);
    if (move == ParamMove::Kept) return;
    const Node& pattern = *syntax::ParamView::of(param_).pat.node();
    switch (move) {
      case ParamMove::Ident: {
        const syntax::IdentPatView ident = syntax::IdentPatView::of(pattern);
        const TokenTree* name = ident.name.token();
        binds_pattern(let_binding().instantiate(tree_, {ident.mut_kw.token(), name, name}));
        break;
      }
      case ParamMove::Wildcard: {
        const TokenTree* arg = positional(index, pattern);
        binds_pattern(
            let_binding().instantiate(tree_, {static_cast<const TokenTree*>(nullptr), arg, arg}));
        break;
      }
      case ParamMove::Destructure: {
        static const Skeleton destructure("let #pat = { let #arg = #value; #tail };",
                                          syntax::parse_stmt,
                                          {{"pat", HoleKind::Pattern},
                                           {"arg", HoleKind::Token},
                                           {"value", HoleKind::Token},
                                           {"tail", HoleKind::Token}});
        const TokenTree* arg = positional(index, pattern);
        binds_pattern(destructure.instantiate(tree_, {tree_.clone(&pattern), arg, arg, arg}));
        break;
      }
      case ParamMove::FromPlace: {
        // The argument goes into the future under the name the signature
        // gives it, then the pattern binds from it there.
        static const Skeleton bind("let #pat = #place;", syntax::parse_stmt,
                                   {{"pat", HoleKind::Pattern}, {"place", HoleKind::Token}});
        const TokenTree* place = pattern.is(NodeKind::IdentPat)
                                     ? syntax::IdentPatView::of(pattern).name.token()
                                     : positional(index, pattern);
        const PatternBindings bindings = pattern_bindings(pattern);
        const TokenTree* ref_mut = bindings.ref_mut;
        // A macro may bind by `ref mut`.
        if (!ref_mut && bindings.has_macro) {
          ref_mut = tree_.keep(TokenTree::ident("mut", tokens::Span::call_site()));
        }
        carries(let_binding().instantiate(tree_, {ref_mut, place, place}));
        binds_pattern(bind.instantiate(tree_, {tree_.clone(&pattern), place}));
        break;
      }
      case ParamMove::Kept:
        break;
    }
    // The statements bind what the parameter bound; an expectation of a lint
    // on those bindings is for the statements to meet.
    for (Node* attr : syntax::leading_attrs(param_)) {
      if (governs_bindings(*attr)) expectations_to_allow(tree_, host_.made_tokens(), *attr);
    }
  }

 private:
  const TokenTree* positional(size_t index, const Node& pattern) {
    return tree_.keep(positional_arg(index, pattern, host_));
  }

  // The statement that binds the parameter's pattern: the attributes as
  // written.
  void binds_pattern(Node* statement) { add_statement(statement, false); }
  // A statement that only carries the argument to the one binding the
  // pattern: it binds the same name, so the lint levels hold for it too, but
  // an expectation is not for it to meet.
  void carries(Node* statement) { add_statement(statement, true); }

  // Puts `statement` in the list, behind copies of the parameter's
  // attributes that govern bindings, in their order.
  void add_statement(Node* statement, bool expectations_as_allow) {
    size_t at = 0;
    for (Node* attr : syntax::leading_attrs(param_)) {
      if (!governs_bindings(*attr)) continue;
      Node* copy = tree_.clone(attr);
      if (expectations_as_allow) expectations_to_allow(tree_, host_.made_tokens(), *copy);
      statement->children.insert(
          tree_, statement->children.begin() + static_cast<std::ptrdiff_t>(at++), Element(copy));
    }
    decls_.emplace_back(tree_, statement);
  }

  syntax::Tree& tree_;
  tokens::Host& host_;
  Node& param_;
  Children& decls_;
};

}  // namespace

void transform_block(syntax::Tree& tree, tokens::Host& host, const Context& context, Node& sig,
                     Node& block) {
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
      ParamRebinding(tree, host, *param, decls).add(index);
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
