// Blocks and statements.
//
// A statement's outer attributes are read first, then the statement is
// classified: `let`, a macro invocation that starts with a path, a nested
// item, or an expression. An expression statement ends with `;`, at the end
// of the block (the block's tail), or after a block-like expression.
#include "syntax/grammar_expr_internal.h"

namespace quorel::syntax {
namespace {

using expr::is_block_like;
using tokens::Delimiter;

bool push_child(Parser& p, Node* parent, Node* child) {
  if (!child) return false;
  parent->children.emplace_back(p.tree(), child);
  return true;
}

bool at_assign_eq(const Parser& p) {
  return p.peek_op("=") && !p.peek_op("==") && !p.peek_op("=>");
}

// `a::b!` without generic arguments, looked at without reading it.
bool at_macro_path(const Parser& p) {
  size_t i = 0;
  if (p.peek_op("::")) i = 2;
  for (;;) {
    if (!p.peek_any_ident(i)) return false;
    ++i;
    if (!p.peek_op("::", i)) break;
    i += 2;
  }
  return p.peek_op("!", i) && !p.peek_op("!=", i);
}

Node* parse_let(Parser& p, Node* stmt) {
  stmt->kind = NodeKind::LetStmt;
  p.bump(stmt);
  if (!push_child(p, stmt, parse_pattern(p))) return nullptr;
  if (p.peek_op(":") && !p.peek_op("::")) {
    p.bump(stmt);
    if (!push_child(p, stmt, parse_type(p))) return nullptr;
  }
  if (at_assign_eq(p)) {
    p.bump(stmt);
    if (!push_child(p, stmt, expr::parse_expr_res(p, expr::kNone))) return nullptr;
    if (p.eat_ident("else", stmt) && !push_child(p, stmt, parse_block(p))) return nullptr;
  }
  if (!p.expect_op(";", stmt)) return nullptr;
  return stmt;
}

Node* finish_expr_stmt(Parser& p, Node* stmt, Node* e) {
  if (!push_child(p, stmt, e)) return nullptr;
  if (p.eat_op(";", stmt) || p.at_end() || is_block_like(e)) return stmt;
  return p.expected("`;`");
}

bool bump_macro_body(Parser& p, Node* call) {
  const tokens::TokenTree* body = p.peek();
  if (!body || !body->is_group() || body->delimiter() == Delimiter::None) {
    p.expected("`(`, `[` or `{`");
    return false;
  }
  p.bump(call);
  return true;
}

// After a path and `!` at the start of a statement:
//   `name! ident body` (an identifier, or `try`)  -> MacroItem
//   `name! { ... }` not followed by `.` or `?`   -> MacroStmt
//   anything else                                 -> an expression statement
Node* parse_macro_stmt(Parser& p, Node* stmt, Node* path) {
  Node* call = p.make(NodeKind::MacroCall);
  call->children.emplace_back(p.tree(), path);
  p.bump(call);  // `!`
  if (p.peek_non_keyword_ident() || p.peek_ident("try")) {
    p.bump(call);
    if (!bump_macro_body(p, call)) return nullptr;
    stmt->kind = NodeKind::MacroItem;
    stmt->children.emplace_back(p.tree(), call);
    p.eat_op(";", stmt);
    return stmt;
  }
  bool continued = (p.peek_op(".", 1) && !p.peek_op("..", 1)) || p.peek_op("?", 1);
  if (p.peek_group(Delimiter::Brace) && !continued) {
    p.bump(call);
    stmt->kind = NodeKind::MacroStmt;
    stmt->children.emplace_back(p.tree(), call);
    p.eat_op(";", stmt);
    return stmt;
  }
  if (!bump_macro_body(p, call)) return nullptr;
  Node* mac = p.make(NodeKind::MacroExpr);
  mac->children.emplace_back(p.tree(), call);
  return finish_expr_stmt(p, stmt, expr::parse_expr_from(p, mac, expr::kStmt));
}

Node* parse_path_stmt(Parser& p, Node* stmt) {
  Node* path = parse_path(p, PathStyle::Expression);
  if (!path) return nullptr;
  if (p.peek_op("!") && !p.peek_op("!=") && expr::is_plain_macro_path(path)) {
    return parse_macro_stmt(p, stmt, path);
  }
  Node* primary = expr::finish_path_expr(p, path, expr::kNone);
  return finish_expr_stmt(p, stmt, expr::parse_expr_from(p, primary, expr::kStmt));
}

// An item after the statement's attributes, which become the item's own.
Node* parse_nested_item(Parser& p, Node* stmt) {
  Node* item = parse_item(p);
  if (!item) return nullptr;
  item->children.insert(p.tree(), item->children.begin(), stmt->children.begin(),
                        stmt->children.end());
  return item;
}

}  // namespace

Node* parse_block(Parser& p) {
  Parser::Nesting guard(p);
  if (!guard) return nullptr;
  Node* block = p.enter(NodeKind::Block, Delimiter::Brace);
  if (!block) return nullptr;
  if (expr::at_inner_attrs(p) && !parse_inner_attrs(p, block)) return nullptr;
  while (Node* stmt = parse_stmt(p)) block->children.emplace_back(p.tree(), stmt);
  if (p.failed() || !p.leave()) return nullptr;
  return block;
}

Node* parse_stmt(Parser& p) {
  if (p.at_end()) return nullptr;
  if (p.peek_op(";")) {
    Node* empty = p.make(NodeKind::EmptyStmt);
    p.bump(empty);
    return empty;
  }
  Node* stmt = p.make(NodeKind::ExprStmt);
  if (p.peek_op("#") && !parse_outer_attrs(p, stmt)) return nullptr;
  if (p.at_end()) return p.fail("expected a statement after attributes");
  if (p.peek_ident("let")) return parse_let(p, stmt);
  if (p.peek_ident("super") && p.peek_ident("let", 1)) {
    p.bump(stmt);
    return parse_let(p, stmt);
  }
  // An invisible group is an expression of its own (GroupExpr), unless it
  // holds an item; a path is read here only to classify macro invocations.
  bool grouped = p.at_invisible_group();
  bool path = !grouped && !p.peek_op("<") && expr::at_path_start(p);
  bool macro = path && at_macro_path(p);
  if (!macro && at_item_start(p)) return parse_nested_item(p, stmt);
  if (path) return parse_path_stmt(p, stmt);
  // The enclosing block holds the nesting guard for this level.
  return finish_expr_stmt(p, stmt, expr::parse_expr_unguarded(p, expr::kStmt));
}

}  // namespace quorel::syntax
