// Operands: literals, paths and what follows a path (macro invocations,
// struct literals), parenthesized, tuple and array expressions, `_`, jumps
// (`return`, `break`, ...) and closures. Control flow and blocks are in
// grammar_expr_control.cpp.
#include "syntax/grammar_expr_internal.h"

namespace quorel::syntax::expr {
namespace {

using tokens::Delimiter;
using tokens::TokenTree;

// Moves the current token into a fresh node without looking at it, so the caller must already have
// peeked a token that fits the kind. Literals, `_`, the keyword of a jump and the opening `|` of a
// closure come through here.
Node* single_token(Parser& p, NodeKind kind) {
  Node* node = p.make(kind);
  p.bump(node);
  return node;
}

// Operators are read as runs of single punctuation tokens, so `peek_op(":")` also matches the
// front of `::`. The second test keeps `a::b` from being taken for a name followed by a type or
// value.
bool at_inner_colon(const Parser& p) {
  return p.peek_op(":") && !p.peek_op("::");
}

// `(a)` is a ParenExpr; `()`, `(a,)` and `(a, b)` are tuples.
Node* parse_paren(Parser& p) {
  Node* node = p.enter(NodeKind::TupleExpr, Delimiter::Parenthesis);
  if (!parse_expr_list(p, node) || !p.leave()) return nullptr;
  // Commas are children too, so the count tells the forms apart: `(a)` has one child, `(a,)` has
  // two and `()` has none. Storing commas elsewhere would turn `(a,)` into a ParenExpr.
  if (node->children.size() == 1) node->kind = NodeKind::ParenExpr;
  return node;
}

// `[a, b]` or `[a; n]`.
Node* parse_array(Parser& p) {
  Node* node = p.enter(NodeKind::ArrayExpr, Delimiter::Bracket);
  if (!p.at_end()) {
    Node* first = parse_expr_res(p, kNone);
    if (!first) return nullptr;
    node->children.emplace_back(p.tree(), first);
    // The two forms look alike until the first element has been read, so the node starts as an
    // ArrayExpr and changes kind on `;`. In `[a; 3]` the children become `a`, `;` and `3`.
    if (p.peek_op(";")) {
      node->kind = NodeKind::RepeatExpr;
      p.bump(node);
      Node* count = parse_expr_res(p, kNone);
      if (!count) return nullptr;
      node->children.emplace_back(p.tree(), count);
    } else if (!p.at_end()) {
      // The first element is already in the node, so its comma is taken here and the shared list
      // reader does the rest. For `[a,]` that reader starts at the end of the group and succeeds
      // with nothing added.
      if (!p.expect_op(",", node) || !parse_expr_list(p, node)) return nullptr;
    }
  }
  if (!p.leave()) return nullptr;
  return node;
}

// `name`, `name: expr` or `0: expr` in a struct literal.
Node* parse_field(Parser& p) {
  Node* field = p.make(NodeKind::FieldExpr);
  if (p.peek_op("#") && !parse_outer_attrs(p, field)) return nullptr;
  bool index = p.peek_literal();
  if (!index && !p.peek_non_keyword_ident()) return p.expected("field name");
  p.bump(field);
  if (at_inner_colon(p)) {
    p.bump(field);
    Node* value = parse_expr_res(p, kNone);
    if (!value) return nullptr;
    field->children.emplace_back(p.tree(), value);
  } else if (index) {
    // The shorthand without a value exists for names alone: `S { a }` is complete, but `S { 0 }`
    // stops here because an index names no variable.
    return p.expected("`:`");
  }
  return field;
}

// `Path { a, b: 1, ..base }`.
Node* parse_struct_literal(Parser& p, Node* path) {
  Node* node = p.make(NodeKind::StructExpr);
  node->children.emplace_back(p.tree(), path);
  Node* fields = p.enter(NodeKind::StructExprFields, Delimiter::Brace);
  node->children.emplace_back(p.tree(), fields);
  while (!p.at_end()) {
    // The two exclusions are needed because `..` is also the front of `..=` and `...`. A base ends
    // the list: the loop breaks after it, and `leave` follows directly. A bare `..` with no
    // expression is accepted, as in `Self { 0: x, .. }`.
    if (p.peek_op("..") && !p.peek_op("..=") && !p.peek_op("...")) {
      p.bump_op("..", fields);
      if (!p.at_end()) {
        Node* base = parse_expr_res(p, kNone);
        if (!base) return nullptr;
        fields->children.emplace_back(p.tree(), base);
      }
      break;
    }
    Node* field = parse_field(p);
    if (!field) return nullptr;
    fields->children.emplace_back(p.tree(), field);
    if (p.at_end()) break;
    if (!p.expect_op(",", fields)) return nullptr;
  }
  if (!p.leave()) return nullptr;
  return node;
}

// `return`, `break`, `continue`, `yield`, `become` with their label and value.
Node* parse_jump(Parser& p, NodeKind kind, unsigned r) {
  Node* node = single_token(p, kind);
  if (kind == NodeKind::YeetExpr) p.bump(node);  // `yeet` after `do`
  bool labeled = kind == NodeKind::BreakExpr || kind == NodeKind::ContinueExpr;
  if (labeled && p.peek_lifetime()) {
    Node* label = parse_lifetime(p);
    if (!label) return nullptr;
    node->children.emplace_back(p.tree(), label);
  }
  // Returning before the value test means `continue` leaves whatever follows it to the caller.
  if (kind == NodeKind::ContinueExpr) return node;
  bool value = can_begin_expr(p);
  // `if break {}`: the block is the `if`'s, not the value.
  if (kind == NodeKind::BreakExpr && (r & kNoStruct) && p.peek_group(Delimiter::Brace)) {
    value = false;
  }
  // `become` is the one jump whose value is required; the others may stand alone.
  if (kind == NodeKind::BecomeExpr && !value) return p.expected("expression");
  if (value) {
    // Passing on `kNoStruct` keeps a condition's limit alive inside the value: in `if return S
    // {}`, `S` stays a path and the braces are the body of the `if`. The other flags in `r` are
    // dropped.
    Node* e = parse_expr_res(p, r & kNoStruct);
    if (!e) return nullptr;
    node->children.emplace_back(p.tree(), e);
  }
  return node;
}

Node* parse_closure_param(Parser& p) {
  Node* param = p.make(NodeKind::ClosureParam);
  if (p.peek_op("#") && !parse_outer_attrs(p, param)) return nullptr;
  // A pattern with top-level alternatives would take the closing `|` of the parameter list as a
  // separator, so that form is not read here.
  Node* pattern = parse_pattern_no_top_alt(p);
  if (!pattern) return nullptr;
  param->children.emplace_back(p.tree(), pattern);
  if (at_inner_colon(p)) {
    p.bump(param);
    Node* type = parse_type(p);
    if (!type) return nullptr;
    param->children.emplace_back(p.tree(), type);
  }
  return param;
}

// `|a, b: T|`, `| |` or `||` (a joint pair, read as two tokens).
Node* parse_closure_params(Parser& p) {
  if (!p.peek_op("|")) return p.expected("`|`");
  Node* params = single_token(p, NodeKind::ClosureParams);
  // For `||` the second bar is seen at once, so the loop is skipped and the list holds just the
  // two bars. The same test ends the list after a trailing comma, as in `|a,|`.
  while (!p.peek_op("|")) {
    if (p.at_end()) return p.expected("`|`");
    Node* param = parse_closure_param(p);
    if (!param) return nullptr;
    params->children.emplace_back(p.tree(), param);
    if (p.peek_op("|")) break;
    if (!p.expect_op(",", params)) return nullptr;
  }
  p.bump(params);
  return params;
}

}  // namespace

Node* parse_closure(Parser& p, unsigned r) {
  Node* node = p.make(NodeKind::ClosureExpr);
  // Each modifier is optional but the order is fixed. With `move async |x|`, `async` is tried
  // while `move` is next, `move` is then eaten, and the parameter list fails on `async` with
  // "expected `|`".
  p.eat_ident("const", node);
  p.eat_ident("static", node);
  p.eat_ident("async", node);
  p.eat_ident("move", node);
  Node* params = parse_closure_params(p);
  if (!params) return nullptr;
  node->children.emplace_back(p.tree(), params);
  Node* body;
  if (p.peek_op("->")) {
    Node* ret = parse_ret_type(p);
    // A null return type may come without a recorded error. Calling `expected` in that case keeps
    // the rule that a null result goes with an error, and an error already recorded is left as it
    // is.
    if (!ret) return p.failed() ? nullptr : p.expected("return type");
    node->children.emplace_back(p.tree(), ret);
    // With a return type the body is a block.
    if (!p.peek_group(Delimiter::Brace)) return p.expected("`{`");
    body = parse_block_expr(p);
  } else {
    body = parse_expr_res(p, r & kNoStruct);
  }
  if (!body) return nullptr;
  node->children.emplace_back(p.tree(), body);
  return node;
}

// Decides what a path that has just been read turns into: a macro call on `!`, a struct literal on
// `{` where those are allowed, or else a plain PathExpr.
Node* finish_path_expr(Parser& p, Node* path, unsigned r) {
  // `a != b` also begins with `!` after the path, so `!=` has to be ruled out before a macro is
  // assumed.
  if (p.peek_op("!") && !p.peek_op("!=")) {
    if (!is_plain_macro_path(path)) return p.fail("invalid macro path");
    Node* call = p.make(NodeKind::MacroCall);
    call->children.emplace_back(p.tree(), path);
    p.bump(call);
    const TokenTree* body = p.peek();
    if (!body || !body->is_group() || body->delimiter() == Delimiter::None) {
      return p.expected("`(`, `[` or `{`");
    }
    // The body goes in as one whole group and is not entered, so its tokens need not form an
    // expression.
    p.bump(call);
    Node* node = p.make(NodeKind::MacroExpr);
    node->children.emplace_back(p.tree(), call);
    return node;
  }
  // In `if x == S { a } {}` the flag is set, so `S` ends as a path and `{ a }` becomes the body of
  // the `if`.
  if (!(r & kNoStruct) && p.peek_group(Delimiter::Brace)) return parse_struct_literal(p, path);
  Node* node = p.make(NodeKind::PathExpr);
  node->children.emplace_back(p.tree(), path);
  return node;
}

// Chooses the operand from its first token, looking one or two tokens further where that is not
// enough. A case that breaks out of the switch falls through to the path reader at the end.
Node* parse_primary(Parser& p, unsigned r) {
  const TokenTree* t = p.peek();
  if (!t) return p.expected("expression");
  switch (t->kind()) {
    case tokens::TokenKind::Literal:
      return single_token(p, NodeKind::LiteralExpr);
    case tokens::TokenKind::Group:
      switch (t->delimiter()) {
        case Delimiter::Parenthesis:
          return parse_paren(p);
        case Delimiter::Bracket:
          return parse_array(p);
        case Delimiter::Brace:
          return parse_block_expr(p);
        case Delimiter::None:
          break;  // seen through by the cursor
      }
      break;
    case tokens::TokenKind::Punct:
      if (t->is_punct('|')) return parse_closure(p, r);
      if (p.peek_lifetime()) return parse_labeled(p);
      break;
    case tokens::TokenKind::Ident: {
      // A raw identifier skips the whole keyword table and is read as a path, even if its text is
      // `if`.
      if (t->raw()) break;
      std::string_view word = t->text();
      if (word == "true" || word == "false") return single_token(p, NodeKind::LiteralExpr);
      if (word == "_") return single_token(p, NodeKind::UnderscoreExpr);
      if (word == "if") return parse_if(p);
      if (word == "match") return parse_match(p);
      if (word == "loop") return parse_loop(p, nullptr);
      if (word == "while") return parse_while(p, nullptr);
      if (word == "for") return parse_for(p, nullptr);
      // `const` starts a closure unless a brace follows directly. This test must come before the
      // next line, which sends the remaining `const` to the block reader.
      if (word == "const" && !p.peek_group(Delimiter::Brace, 1)) return parse_closure(p, r);
      if (word == "unsafe" || word == "const" || word == "try") return parse_block_expr(p);
      if (word == "async") {
        // `async {` and `async move {` are blocks, and anything else after `async` is tried as a
        // closure. The brace is looked for at offset 1 or 2 because `move` may stand between.
        bool block = p.peek_group(Delimiter::Brace, 1) ||
                     (p.peek_ident("move", 1) && p.peek_group(Delimiter::Brace, 2));
        return block ? parse_block_expr(p) : parse_closure(p, r);
      }
      if (word == "move" || word == "static") return parse_closure(p, r);
      if (word == "return") return parse_jump(p, NodeKind::ReturnExpr, r);
      if (word == "break") return parse_jump(p, NodeKind::BreakExpr, r);
      if (word == "continue") return parse_jump(p, NodeKind::ContinueExpr, r);
      if (word == "yield") return parse_jump(p, NodeKind::YieldExpr, r);
      if (word == "become") return parse_jump(p, NodeKind::BecomeExpr, r);
      if (word == "do" && p.peek_ident("yeet", 1)) return parse_jump(p, NodeKind::YeetExpr, r);
      if (word == "let") return p.fail("expected expression, found `let`");
      break;
    }
  }
  if (!at_path_start(p)) return p.expected("expression");
  Node* path = parse_path(p, PathStyle::Expression);
  return path ? finish_path_expr(p, path, r) : nullptr;
}

}  // namespace quorel::syntax::expr
