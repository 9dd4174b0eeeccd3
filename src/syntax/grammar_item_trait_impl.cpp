// Trait definitions (and trait aliases) and impl blocks.
#include "syntax/grammar_item.h"

namespace quorel::syntax {

using item::Context;

namespace {

// `impl <` opens generic parameters, not a qualified self type
// (`impl <T as Tr>::Out { }`): rustc's rule.
bool at_impl_generics(const Parser& p) {
  if (!p.peek_op("<")) return false;
  if (p.peek_op("#", 1) || p.peek_op(">", 1) || p.peek_ident("const", 1)) return true;
  size_t after = 0;
  if (p.peek_lifetime(1)) {
    after = 3;
  } else if (p.peek_any_ident(1)) {
    after = 2;
  } else {
    return false;
  }
  return p.peek_op(">", after) || p.peek_op(",", after) || p.peek_op(":", after) ||
         p.peek_op("=", after);
}

// The trait of `impl Trait for X` is a path type, possibly passed through a
// macro as an invisible group.
bool is_trait_path(const Node* type) {
  while (type->is(NodeKind::GroupType) && !type->children.empty() &&
         type->children.front().is_node()) {
    type = type->children.front().node();
  }
  return type->is(NodeKind::PathType);
}

}  // namespace

namespace item {

Node* read_trait(Parser& p, Node* node) {
  bool has_item_list = false;
  if (!read_trait_head(p, node, has_item_list)) return nullptr;
  if (!has_item_list) return node;
  return push_optional(p, node, parse_item_list(p, Context::Trait)) ? node : nullptr;
}

Node* read_trait_head(Parser& p, Node* node, bool& has_item_list) {
  has_item_list = false;
  p.eat_ident("const", node);
  p.eat_ident("unsafe", node);
  if (p.peek_ident("auto") && p.peek_ident("trait", 1)) p.bump(node);
  if (!p.expect_ident("trait", node) || !read_name(p, node)) return nullptr;
  Node* generics = parse_generic_params(p);
  if (!generics) return nullptr;
  node->children.emplace_back(p.tree(), generics);
  if (p.peek_op("=") && !p.peek_op("==")) {
    // trait Alias<T> = Bounds where ...;
    p.bump(node);
    if (!push_optional(p, node, parse_bounds(p))) return nullptr;
    if (!push_optional(p, node, parse_where_clause(p))) return nullptr;
    return p.expect_op(";", node) ? node : nullptr;
  }
  if (p.peek_op(":") && !p.peek_op("::")) {
    p.bump(node);
    if (!push_optional(p, node, parse_bounds(p))) return nullptr;
  }
  if (!push_optional(p, node, parse_where_clause(p))) return nullptr;
  has_item_list = true;
  return node;
}

Node* read_impl(Parser& p, Node* node) {
  if (!read_impl_head(p, node)) return nullptr;
  return push_optional(p, node, parse_item_list(p, Context::Impl)) ? node : nullptr;
}

Node* read_impl_head(Parser& p, Node* node) {
  if (at_defaultness(p, 0)) p.bump(node);
  p.eat_ident("const", node);
  p.eat_ident("unsafe", node);
  if (!p.expect_ident("impl", node)) return nullptr;
  Node* generics = at_impl_generics(p) ? parse_generic_params(p) : p.make(NodeKind::GenericParams);
  if (!generics) return nullptr;
  node->children.emplace_back(p.tree(), generics);
  p.eat_ident("const", node);
  // `impl !Trait for T`, but `impl ! {}` is an inherent impl on `!`.
  bool negative =
      p.peek_op("!") && !p.peek_group(tokens::Delimiter::Brace, 1) && p.eat_op("!", node);
  Node* type = parse_type(p);
  if (!type) return nullptr;
  node->children.emplace_back(p.tree(), type);
  if (p.peek_ident("for")) {
    if (!is_trait_path(type)) return p.fail("expected a trait path before `for`");
    p.bump(node);
    if (!push_optional(p, node, parse_type(p))) return nullptr;
  } else if (negative) {
    return p.expected("`for`");
  }
  return push_optional(p, node, parse_where_clause(p)) ? node : nullptr;
}

}  // namespace item
}  // namespace quorel::syntax
