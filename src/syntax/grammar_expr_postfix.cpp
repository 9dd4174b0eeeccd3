// Postfix operators: `?`, `.await`, field access, method calls, calls and
// indexing, applied in a loop so that long chains do not recurse.
#include "syntax/grammar_expr_internal.h"

namespace quorel::syntax::expr {
namespace {

using tokens::Delimiter;
using tokens::TokenTree;

Node* wrap(Parser& p, NodeKind kind, Node* inner) {
  Node* node = p.make(kind);
  node->children.emplace_back(p.tree(), inner);
  return node;
}

// `0` or `0.1`: the lexer reads `x.0.1` as `x`, `.`, `0.1`, and the float
// stays one token of the field access.
bool is_tuple_index(const TokenTree& t) {
  std::string_view text = t.text();
  bool digits = false, dot = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && digits && !dot) {
      dot = true;
      digits = false;
    } else {
      return false;
    }
  }
  return digits;
}

// After `.`: `await`, a field, a tuple index or a method call.
Node* parse_dot(Parser& p, Node* receiver) {
  if (p.peek_ident("await", 1)) {
    Node* node = wrap(p, NodeKind::AwaitExpr, receiver);
    p.bump(node);  // `.`
    p.bump(node);  // `await`
    return node;
  }
  if (p.peek_non_keyword_ident(1)) {
    bool turbofish = p.peek_op("::", 2);
    if (!turbofish && !p.peek_group(Delimiter::Parenthesis, 2)) {
      Node* node = wrap(p, NodeKind::FieldAccessExpr, receiver);
      p.bump(node);  // `.`
      p.bump(node);  // the name
      return node;
    }
    Node* node = wrap(p, NodeKind::MethodCallExpr, receiver);
    p.bump(node);
    Node* segment = p.make(NodeKind::PathSegment);
    node->children.emplace_back(p.tree(), segment);
    p.bump(segment);
    if (turbofish) {
      Node* args = parse_generic_args(p);
      if (!args) return nullptr;
      segment->children.emplace_back(p.tree(), args);
      if (!p.peek_group(Delimiter::Parenthesis)) {
        return p.fail("field expressions cannot have generic arguments");
      }
    }
    Node* list = p.enter(NodeKind::ArgList, Delimiter::Parenthesis);
    if (!list || !parse_expr_list(p, list) || !p.leave()) return nullptr;
    node->children.emplace_back(p.tree(), list);
    return node;
  }
  Node* node = wrap(p, NodeKind::FieldAccessExpr, receiver);
  p.bump(node);
  const TokenTree* t = p.peek();
  if (t && t->is_literal()) {
    if (!is_tuple_index(*t)) return p.fail("invalid tuple index");
    p.bump(node);
    return node;
  }
  return p.expected("field name or method");
}

}  // namespace

bool parse_expr_list(Parser& p, Node* into) {
  while (!p.at_end()) {
    Node* e = parse_expr_res(p, kNone);
    if (!e) return false;
    into->children.emplace_back(p.tree(), e);
    if (p.at_end()) break;
    if (!p.expect_op(",", into)) return false;
  }
  return true;
}

Node* parse_postfix(Parser& p, Node* e, bool stmt_start) {
  for (;;) {
    if (p.peek_op("?")) {
      e = wrap(p, NodeKind::TryExpr, e);
      p.bump(e);
      continue;
    }
    if (p.peek_op(".") && !p.peek_op("..")) {
      e = parse_dot(p, e);
      if (!e) return nullptr;
      continue;
    }
    // A block-like statement takes `.` and `?` but no call or index:
    // `match x {} (a)` is two statements.
    if (stmt_start && is_block_like(e)) return e;
    if (p.peek_group(Delimiter::Parenthesis)) {
      Node* list = p.enter(NodeKind::ArgList, Delimiter::Parenthesis);
      if (!parse_expr_list(p, list) || !p.leave()) return nullptr;
      e = wrap(p, NodeKind::CallExpr, e);
      e->children.emplace_back(p.tree(), list);
      continue;
    }
    if (p.peek_group(Delimiter::Bracket)) {
      Node* index = p.enter(NodeKind::IndexList, Delimiter::Bracket);
      Node* inner = parse_expr_res(p, kNone);
      if (!inner) return nullptr;
      index->children.emplace_back(p.tree(), inner);
      if (!p.leave()) return nullptr;
      e = wrap(p, NodeKind::IndexExpr, e);
      e->children.emplace_back(p.tree(), index);
      continue;
    }
    return e;
  }
}

}  // namespace quorel::syntax::expr
