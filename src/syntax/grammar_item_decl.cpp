// Modules, `use` trees, constants, statics, type aliases, extern crates and
// blocks, and items made by macros.
#include "syntax/grammar_item.h"

namespace quorel::syntax {

using item::Context;
using tokens::Delimiter;

namespace {

// Path? (`::`)? (`*` | UseTreeList | `as` name)?
Node* read_use_tree(Parser& p);

// Calls read_use_tree for each entry, which may come back here for a nested list. An empty `{}`
// and a trailing comma are accepted.
Node* read_use_tree_list(Parser& p) {
  Node* list = p.enter(NodeKind::UseTreeList, Delimiter::Brace);
  if (!list) return nullptr;
  while (!p.at_end()) {
    Node* tree = read_use_tree(p);
    if (!tree) return nullptr;
    list->children.emplace_back(p.tree(), tree);
    if (p.at_end()) break;
    if (!p.eat_op(",", list)) return p.expected("`,` or `}`");
  }
  return p.leave() ? list : nullptr;
}

// After `::` or at the start: `*` or `{ ... }`.
Node* read_use_tail(Parser& p, Node* tree) {
  if (p.peek_op("*")) {
    p.bump(tree);
    return tree;
  }
  if (p.peek_group(Delimiter::Brace))
    return item::push_optional(p, tree, read_use_tree_list(p)) ? tree : nullptr;
  // By this point neither a path, a `*` nor a brace was found, so a tree that stops after `a::`
  // ends in this error.
  return item::expected_name(p, "identifier, `*` or `{`");
}

Node* read_use_tree(Parser& p) {
  // Use trees nest through their lists, as in `a::{b::{c}}`, and each level takes one guard.
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  Node* tree = p.make(NodeKind::UseTree);
  // After a leading `::`, which fills two positions, a path needs an identifier at offset 2. `::*`
  // and `::{a}` therefore have no path and go straight to the tail.
  bool has_path = item::at_path_ident(p, 0) || (p.peek_op("::") && item::at_path_ident(p, 2));
  if (!has_path) {
    p.eat_op("::", tree);
    return read_use_tail(p, tree);
  }
  Node* path = item::read_simple_path(p);
  if (!path) return nullptr;
  tree->children.emplace_back(p.tree(), path);
  // The path reader took the identifiers, so a `::` still here leads to `*` or a list: in
  // `a::b::*` the path is `a::b`. A rename with `as` is possible only without this `::`.
  if (p.peek_op("::")) {
    p.bump_op("::", tree);
    return read_use_tail(p, tree);
  }
  if (p.eat_ident("as", tree) && !item::read_name_or_underscore(p, tree)) return nullptr;
  return tree;
}

// (`=`, expr)?, then `;`
Node* read_value_and_semi(Parser& p, Node* node) {
  if (p.eat_op("=", node) && !item::push_optional(p, node, parse_expr(p))) return nullptr;
  return p.expect_op(";", node) ? node : nullptr;
}

// A lone `:` only. The second test keeps the first half of a `::` from being taken for the colon
// before a type or a bound.
bool at_colon(const Parser& p) {
  return p.peek_op(":") && !p.peek_op("::");
}

}  // namespace

namespace item {

Node* read_mod(Parser& p, Node* node) {
  p.eat_ident("unsafe", node);
  if (!p.expect_ident("mod", node) || !read_name(p, node)) return nullptr;
  // `mod m;` ends here without an ItemList child, which sets it apart from `mod m { }` with an
  // empty one.
  if (p.eat_op(";", node)) return node;
  if (!p.peek_group(Delimiter::Brace)) return p.expected("`;` or `{`");
  return push_optional(p, node, parse_item_list(p, Context::Module)) ? node : nullptr;
}

Node* read_use(Parser& p, Node* node) {
  if (!p.expect_ident("use", node)) return nullptr;
  if (!push_optional(p, node, read_use_tree(p))) return nullptr;
  return p.expect_op(";", node) ? node : nullptr;
}

Node* read_const(Parser& p, Node* node) {
  if (at_defaultness(p, 0)) p.bump(node);
  if (!p.expect_ident("const", node) || !read_name_or_underscore(p, node)) return nullptr;
  Node* generics = parse_generic_params(p);
  if (!generics) return nullptr;
  node->children.emplace_back(p.tree(), generics);
  // Type and value are both optional, so `const A = 1;` and `const A: u8;` both read. In an impl,
  // parse_item_in turns the one without `=` into a Verbatim node.
  if (at_colon(p)) {
    p.bump(node);
    if (!push_optional(p, node, parse_type(p))) return nullptr;
  }
  if (p.eat_op("=", node) && !push_optional(p, node, parse_expr(p))) return nullptr;
  // The where clause comes after the value here, while read_type_alias looks for one on both sides
  // of the `=`.
  if (!push_optional(p, node, parse_where_clause(p))) return nullptr;
  return p.expect_op(";", node) ? node : nullptr;
}

Node* read_static(Parser& p, Node* node) {
  // At most one of the two qualifiers is taken; `safe` is tried only when `unsafe` is absent.
  if (!p.eat_ident("unsafe", node)) p.eat_ident("safe", node);
  if (!p.expect_ident("static", node)) return nullptr;
  p.eat_ident("mut", node);
  if (!read_name(p, node) || !p.expect_op(":", node)) return nullptr;
  if (!push_optional(p, node, parse_type(p))) return nullptr;
  // The type is required but the value is not, which lets `static X: u8;` through, the form used
  // in extern blocks.
  return read_value_and_semi(p, node);
}

Node* read_type_alias(Parser& p, Node* node) {
  if (at_defaultness(p, 0)) p.bump(node);
  if (!p.expect_ident("type", node) || !read_name(p, node)) return nullptr;
  Node* generics = parse_generic_params(p);
  if (!generics) return nullptr;
  node->children.emplace_back(p.tree(), generics);
  if (at_colon(p)) {
    p.bump(node);
    if (!push_optional(p, node, parse_bounds(p))) return nullptr;
  }
  // A where clause may stand before the `=`, after the type, or in both places. `type A<T> where
  // T: B = C where T: D;` gives two WhereClause children, told apart by their position around the
  // `=`.
  if (!push_optional(p, node, parse_where_clause(p))) return nullptr;
  if (p.eat_op("=", node) && !push_optional(p, node, parse_type(p))) return nullptr;
  if (!push_optional(p, node, parse_where_clause(p))) return nullptr;
  return p.expect_op(";", node) ? node : nullptr;
}

Node* read_extern_crate(Parser& p, Node* node) {
  if (!p.expect_ident("extern", node) || !p.expect_ident("crate", node)) return nullptr;
  // `self` is a keyword that read_name would refuse, so it is tried first, for `extern crate self
  // as name;`.
  if (!p.eat_ident("self", node) && !read_name(p, node)) return nullptr;
  if (p.eat_ident("as", node) && !read_name_or_underscore(p, node)) return nullptr;
  return p.expect_op(";", node) ? node : nullptr;
}

// The items are read in the Extern context, which admits functions, statics, types and macro calls
// but no constants.
Node* read_extern_block(Parser& p, Node* node) {
  p.eat_ident("unsafe", node);
  if (!push_optional(p, node, read_abi(p))) return nullptr;
  return push_optional(p, node, parse_item_list(p, Context::Extern)) ? node : nullptr;
}

// Relies on read_macro_call putting the delimited group last in the call node, since the delimiter
// of that last child decides whether a `;` is required.
Node* read_macro_item(Parser& p, Node* node) {
  Node* call = read_macro_call(p);
  if (!call) return nullptr;
  node->children.emplace_back(p.tree(), call);
  // A braced body ends the item; the other delimiters need a `;`.
  const Element& body = call->children.back();
  if (body.token().delimiter() == Delimiter::Brace) return node;
  return p.expect_op(";", node) ? node : nullptr;
}

Node* read_decl_macro(Parser& p, Node* node) {
  if (!p.expect_ident("macro", node) || !read_name(p, node)) return nullptr;
  // The parameter group is optional: `macro m($x) { }` keeps two groups as raw tokens, `macro m {
  // }` just one. Neither group is parsed further.
  if (p.peek_group(Delimiter::Parenthesis)) p.bump(node);
  if (!p.peek_group(Delimiter::Brace)) return p.expected("`{`");
  p.bump(node);
  return node;
}

}  // namespace item
}  // namespace quorel::syntax
