// Functions: qualifiers, signatures, parameter lists, bodies.
#include "syntax/grammar_item.h"

namespace quorel::syntax {

using item::Context;
using item::push_optional;
using tokens::Delimiter;

namespace {

// `&'a mut self`, `&self`, `mut self`, `self`, `self: T` (not `self::path`).
bool at_self_param(const Parser& p) {
  // `i` counts token trees: `&` and `mut` take one each, a lifetime takes two, its quote and its
  // name. For `&'a mut self` it goes 1, 3, 4, and `self` is looked for at 4.
  size_t i = 0;
  if (p.peek_op("&")) {
    i = 1;
    if (p.peek_lifetime(i)) i += 2;
  }
  if (p.peek_ident("mut", i)) ++i;
  return p.peek_ident("self", i) && !p.peek_op("::", i + 1);
}

// Relies on at_self_param having matched. The `&` form never reads a type, so in `&self: T` the
// `:` stays unread and read_param_list reports it.
Node* read_self_param(Parser& p, Node* param) {
  if (p.peek_op("&")) {
    p.bump(param);
    if (p.peek_lifetime() && !push_optional(p, param, parse_lifetime(p))) return nullptr;
    p.eat_ident("mut", param);
    return p.expect_ident("self", param) ? param : nullptr;
  }
  p.eat_ident("mut", param);
  if (!p.expect_ident("self", param)) return nullptr;
  if (p.peek_op(":") && !p.peek_op("::")) {
    p.bump(param);
    if (!push_optional(p, param, parse_type(p))) return nullptr;
  }
  return param;
}

// The parameter starts with `name:` (after `&`, `&&` or `mut`): rustc's test
// for a named parameter where anonymous ones are allowed.
bool at_named_param(const Parser& p) {
  // Only one prefix is skipped, `&&` counting as two tokens. `&mut x: T` therefore does not match
  // here; read_param tries `&mut x` as a type, meets `:` and goes back to the pattern.
  size_t i = 0;
  if (p.peek_op("&&")) {
    i = 2;
  } else if (p.peek_op("&") || p.peek_ident("mut")) {
    i = 1;
  }
  return p.peek_any_ident(i) && p.peek_op(":", i + 1) && !p.peek_op("::", i + 1);
}

// A parameter with a pattern, or a C variadic with a name (`args: ...`).
Node* read_pattern_param(Parser& p, Node* param) {
  Node* pattern = parse_pattern_no_top_alt(p);
  if (!pattern) return nullptr;
  param->children.emplace_back(p.tree(), pattern);
  if (!p.expect_op(":", param)) return nullptr;
  if (p.peek_op("...")) {
    param->kind = NodeKind::Variadic;
    p.bump_op("...", param);
    return param;
  }
  return push_optional(p, param, parse_type(p)) ? param : nullptr;
}

Node* read_param(Parser& p, Context ctx) {
  Node* param = p.make(NodeKind::Param);
  if (!parse_outer_attrs(p, param)) return nullptr;
  if (at_self_param(p)) {
    param->kind = NodeKind::SelfParam;
    return read_self_param(p, param);
  }
  if (p.peek_op("...")) {
    param->kind = NodeKind::Variadic;
    p.bump_op("...", param);
    return param;
  }
  // Trait methods of the 2015 edition may name only a type: `fn f(u8);`.
  // A type that is not followed by `,` or `)` was a pattern after all.
  if (ctx == Context::Trait && !at_named_param(p)) {
    // Taken after the attributes, so they stay on `param` when the type is given up. In `(a, b):
    // (u8, u8)` the first tuple reads as a type, but `:` follows, so it is read again as a
    // pattern.
    Parser::Checkpoint start = p.checkpoint();
    Node* type = parse_type(p);
    if (type && !p.failed() && (p.at_end() || p.peek_op(","))) {
      param->children.emplace_back(p.tree(), type);
      return param;
    }
    p.rewind(start);
  }
  return read_pattern_param(p, param);
}

Node* read_param_list(Parser& p, Context ctx) {
  // Between enter and leave the parser sees only the tokens inside the parentheses, so at_end
  // means the `)`. The loop tests it again after a comma, which is how a trailing comma is
  // accepted.
  Node* list = p.enter(NodeKind::ParamList, Delimiter::Parenthesis);
  if (!list) return nullptr;
  while (!p.at_end()) {
    Node* param = read_param(p, ctx);
    if (!param) return nullptr;
    list->children.emplace_back(p.tree(), param);
    if (p.at_end()) break;
    if (!p.eat_op(",", list)) return p.expected("`,` or `)`");
  }
  return p.leave() ? list : nullptr;
}

}  // namespace

namespace item {

Node* read_fn_sig(Parser& p, Context ctx) {
  Node* sig = p.make(NodeKind::FnSig);
  p.eat_ident("const", sig);
  p.eat_ident("async", sig);
  // `safe` counts as a qualifier only directly before `fn` or `extern`, and not after `unsafe`.
  if (!p.eat_ident("unsafe", sig) && (p.peek_ident("fn", 1) || p.peek_ident("extern", 1))) {
    p.eat_ident("safe", sig);
  }
  if (p.peek_ident("extern") && !push_optional(p, sig, read_abi(p))) return nullptr;
  if (!p.expect_ident("fn", sig) || !read_name(p, sig)) return nullptr;
  // A signature without `<` still gets an empty GenericParams node, so null here means failure.
  // For the return type and the where clause null may also mean absent, hence push_optional.
  Node* generics = parse_generic_params(p);
  if (!generics) return nullptr;
  sig->children.emplace_back(p.tree(), generics);
  Node* params = read_param_list(p, ctx);
  if (!params) return nullptr;
  sig->children.emplace_back(p.tree(), params);
  if (!push_optional(p, sig, parse_ret_type(p))) return nullptr;
  if (!push_optional(p, sig, parse_where_clause(p))) return nullptr;
  return sig;
}

Node* read_fn(Parser& p, Node* fn, Context ctx) {
  // `default` belongs to the Fn node; the other qualifiers go into its FnSig.
  if (at_defaultness(p, 0)) p.bump(fn);
  Node* sig = read_fn_sig(p, ctx);
  if (!sig) return nullptr;
  fn->children.emplace_back(p.tree(), sig);
  if (p.peek_group(Delimiter::Brace)) return push_optional(p, fn, parse_block(p)) ? fn : nullptr;
  if (!p.eat_op(";", fn)) return p.expected("`{` or `;`");
  return fn;
}

}  // namespace item

// With the Module context a parameter that is only a type, as in `fn f(u8)`, is refused.
Node* parse_fn_sig(Parser& p) {
  return item::read_fn_sig(p, Context::Module);
}

}  // namespace quorel::syntax
