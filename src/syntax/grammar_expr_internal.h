// Shared pieces of the expression grammar (grammar_expr*.cpp, grammar_stmt.cpp).
//
// Expressions are read by operator precedence over explicit stacks
// (grammar_expr.cpp), so long operator and postfix chains never recurse.
// Recursion only follows syntactic nesting — a parenthesized expression, a
// block, a closure body — and every such step passes a Parser::Nesting guard
// (parse_expr_res and parse_block take one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "syntax/grammar.h"

namespace quorel::syntax::expr {

// What the expression being read may not contain, or may contain.
enum Restriction : unsigned {
  kNone = 0,
  // No struct literal at the top level: `if x == S {}` ends at `S`.
  kNoStruct = 1u << 0,
  // A statement: an expression that starts with a block-like expression ends
  // there (`match x {} - 1` is two statements). Match arm bodies read this way too.
  kStmt = 1u << 1,
  // `let` is an operand (conditions of `if` and `while`, match guards).
  kAllowLet = 1u << 2,
};

// A whole expression under `restrictions`, behind a nesting guard.
Node* parse_expr_res(Parser& p, unsigned restrictions);
// The same without the nesting guard, for callers that hold one already.
Node* parse_expr_unguarded(Parser& p, unsigned restrictions);
// Continues the expression whose first operand `primary` (before postfix
// operators) the caller read.
Node* parse_expr_from(Parser& p, Node* primary, unsigned restrictions);

// An operand without prefix or postfix operators. Reads its own attributes
// only inside delimiters; outer attributes are the caller's.
Node* parse_primary(Parser& p, unsigned restrictions);
// Applies `?`, `.field`, `.method()`, `.await`, calls and indexing to `e`.
// With `stmt_start`, a block-like `e` takes no call or index (only `.` and `?`).
Node* parse_postfix(Parser& p, Node* e, bool stmt_start);
// The expression after a path that the caller read: a macro invocation, a
// struct literal (unless restricted) or a path expression.
Node* finish_path_expr(Parser& p, Node* path, unsigned restrictions);

// Control flow and blocks (grammar_expr_control.cpp); each starts at its keyword.
Node* parse_block_expr(Parser& p);  // `{`, `unsafe {`, `const {`, `async move? {`, `try {`
Node* parse_labeled(Parser& p);     // `'a: loop|while|for|{`
Node* parse_if(Parser& p);
Node* parse_match(Parser& p);
Node* parse_loop(Parser& p, Node* label);
Node* parse_while(Parser& p, Node* label);
Node* parse_for(Parser& p, Node* label);
Node* parse_closure(Parser& p, unsigned restrictions);

// An expression kind that ends a statement without `;`: blocks (but not
// `async` blocks), `if`, `match` and loops. A macro invocation with braces is
// one only as a statement of its own (MacroStmt): in a match arm, `m! {} - 1`
// is a subtraction, as in rustc.
bool is_block_like(const Node* e);
// True when the current token can begin an expression.
bool can_begin_expr(const Parser& p);
// At a path: an identifier that is not a keyword, `self`, `Self`, `super`,
// `crate`, `::` or a qualified path's `<`.
bool at_path_start(const Parser& p);
// `path!` where the path has no generic arguments and no qualified self.
bool is_plain_macro_path(const Node* path);
// Kinds whose layout starts with outer attributes.
bool takes_outer_attrs(NodeKind kind);
// Moves the attributes held by `attrs` in front of `e`'s children, or wraps
// `e` in `attrs` (an AttributedExpr) when `e` cannot hold them.
Node* attach_attrs(Parser& p, Node* attrs, Node* e);
// At `#!`, the start of inner attributes.
bool at_inner_attrs(const Parser& p);
// A comma-separated expression list inside a group the caller entered.
bool parse_expr_list(Parser& p, Node* into);

// A stack that keeps its first N elements inline: most expressions have one
// operand and no operator, and they should not allocate.
template <typename T, size_t N>
class SmallStack {
 public:
  void push(T value) {
    if (size_ < N) {
      inline_[size_] = value;
    } else {
      spill_.push_back(value);
    }
    ++size_;
  }
  T& top() { return size_ <= N ? inline_[size_ - 1] : spill_.back(); }
  T pop() {
    T value = top();
    if (size_ > N) spill_.pop_back();
    --size_;
    return value;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return i < N ? inline_[i] : spill_[i - N]; }

 private:
  T inline_[N];
  size_t size_ = 0;
  std::vector<T> spill_;
};

}  // namespace quorel::syntax::expr
