// Blocks and control flow: block expressions, labels, `if` chains, `match`,
// `loop`, `while` and `for`. Heads are read without struct literals, so that
// `if x == S {}` ends the condition at `S`.
#include "syntax/grammar_expr_internal.h"

namespace quorel::syntax::expr {
namespace {

using tokens::Delimiter;

bool push_child(Parser& p, Node* parent, Node* child) {
  if (!child) return false;
  parent->children.emplace_back(p.tree(), child);
  return true;
}

// A loop node of `kind` with its label and keyword.
Node* start_loop(Parser& p, NodeKind kind, Node* label) {
  Node* node = p.make(kind);
  if (label) node->children.emplace_back(p.tree(), label);
  p.bump(node);
  return node;
}

// `pattern (if guard)? => body ,?`
Node* parse_arm(Parser& p) {
  Node* arm = p.make(NodeKind::MatchArm);
  if (p.peek_op("#") && !parse_outer_attrs(p, arm)) return nullptr;
  if (!push_child(p, arm, parse_pattern(p))) return nullptr;
  if (p.eat_ident("if", arm) && !push_child(p, arm, parse_expr_res(p, kAllowLet))) return nullptr;
  if (!p.expect_op("=>", arm)) return nullptr;
  // Read as a statement: a block-like body ends the arm and needs no comma.
  Node* body = parse_expr_res(p, kStmt);
  if (!push_child(p, arm, body)) return nullptr;
  if (p.eat_op(",", arm) || p.at_end() || is_block_like(body)) return arm;
  return p.expected("`,`");
}

}  // namespace

bool at_inner_attrs(const Parser& p) {
  const tokens::TokenTree* next = p.peek(1);
  return p.peek_op("#") && next && next->is_punct('!');
}

Node* parse_block_expr(Parser& p) {
  Node* node = p.make(NodeKind::BlockExpr);
  if (p.peek_ident("unsafe") || p.peek_ident("const") || p.peek_ident("try")) {
    p.bump(node);
  } else if (p.peek_ident("async")) {
    p.bump(node);
    p.eat_ident("move", node);
  }
  if (!push_child(p, node, parse_block(p))) return nullptr;
  return node;
}

Node* parse_labeled(Parser& p) {
  Node* label = p.make(NodeKind::Label);
  if (!push_child(p, label, parse_lifetime(p))) return nullptr;
  if (!p.peek_op(":") || p.peek_op("::")) return p.expected("`:`");
  p.bump(label);
  if (p.peek_ident("loop")) return parse_loop(p, label);
  if (p.peek_ident("while")) return parse_while(p, label);
  if (p.peek_ident("for")) return parse_for(p, label);
  if (!p.peek_group(Delimiter::Brace)) {
    return p.fail("expected `while`, `for`, `loop` or `{` after a label");
  }
  Node* node = p.make(NodeKind::BlockExpr);
  node->children.emplace_back(p.tree(), label);
  if (!push_child(p, node, parse_block(p))) return nullptr;
  return node;
}

// `else if` chains are read in a loop: each `else if` is an IfExpr child of
// the previous one.
Node* parse_if(Parser& p) {
  Node* top = p.make(NodeKind::IfExpr);
  Node* current = top;
  for (;;) {
    p.bump(current);  // `if`
    if (!push_child(p, current, parse_expr_res(p, kNoStruct | kAllowLet))) return nullptr;
    if (!push_child(p, current, parse_block(p))) return nullptr;
    if (!p.eat_ident("else", current)) return top;
    if (!p.peek_ident("if")) return push_child(p, current, parse_block(p)) ? top : nullptr;
    Node* next = p.make(NodeKind::IfExpr);
    current->children.emplace_back(p.tree(), next);
    current = next;
  }
}

Node* parse_match(Parser& p) {
  Node* node = p.make(NodeKind::MatchExpr);
  p.bump(node);
  if (!push_child(p, node, parse_expr_res(p, kNoStruct))) return nullptr;
  Node* arms = p.enter(NodeKind::MatchArms, Delimiter::Brace);
  if (!push_child(p, node, arms)) return nullptr;
  if (at_inner_attrs(p) && !parse_inner_attrs(p, arms)) return nullptr;
  while (!p.at_end()) {
    if (!push_child(p, arms, parse_arm(p))) return nullptr;
  }
  if (!p.leave()) return nullptr;
  return node;
}

Node* parse_loop(Parser& p, Node* label) {
  Node* node = start_loop(p, NodeKind::LoopExpr, label);
  if (!push_child(p, node, parse_block(p))) return nullptr;
  return node;
}

Node* parse_while(Parser& p, Node* label) {
  Node* node = start_loop(p, NodeKind::WhileExpr, label);
  if (!push_child(p, node, parse_expr_res(p, kNoStruct | kAllowLet))) return nullptr;
  if (!push_child(p, node, parse_block(p))) return nullptr;
  return node;
}

Node* parse_for(Parser& p, Node* label) {
  Node* node = start_loop(p, NodeKind::ForExpr, label);
  if (!push_child(p, node, parse_pattern(p))) return nullptr;
  if (!p.expect_ident("in", node)) return nullptr;
  if (!push_child(p, node, parse_expr_res(p, kNoStruct))) return nullptr;
  if (!push_child(p, node, parse_block(p))) return nullptr;
  return node;
}

}  // namespace quorel::syntax::expr
