// Expressions, blocks and statements: precedence, statement boundaries,
// round trips, errors and the limits on nesting.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "syntax/grammar.h"
#include "syntax/printer.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::syntax {
namespace {

using testing::Outcome;
using testing::parse_text;
using tokens::Delimiter;
using tokens::TokenStream;
using tokens::TokenTree;

// The dump with one-segment path expressions and literals shown as their
// text, so that the tables show the shape of operators.
std::string compact(const std::string& dump) {
  // Matches a path expression that is exactly one bare segment, `(PathExpr (Path (PathSegment
  // a)))`, and captures `a`. Paths with several segments, generic arguments or leading attributes
  // put more nodes inside the parentheses, so they stay written out in full and the tables below
  // must spell them that way. The three patterns are static, so they are compiled once and not for
  // each row.
  static const std::regex path(R"(\(PathExpr \(Path \(PathSegment ([^() ]+)\)\)\))");
  // Unwraps literal operands only. `LiteralPat` is a different kind and stays visible, which is
  // why a match arm on `-1` still reads `(LiteralPat - 1)`. A literal whose text contains a space
  // or a parenthesis is not matched either.
  static const std::regex literal(R"(\(LiteralExpr ([^() ]+)\))");
  static const std::regex type(R"(\(PathType \(Path \(PathSegment ([^() ]+)\)\)\))");
  // The patterns match different node kinds, so one replacement never creates input for another.
  // The dump of `a as u8`, `(CastExpr (PathExpr (Path (PathSegment a))) as (PathType (Path
  // (PathSegment u8))))`, becomes `(CastExpr a as u8)`.
  return std::regex_replace(std::regex_replace(std::regex_replace(dump, path, "$1"), literal, "$1"),
                            type, "$1");
}

// Gives the expression entry point the plain `Node* (*)(Parser&)` signature that the helpers take,
// so a table or a nesting shape can choose how its input is read.
Node* read_expr(Parser& p) {
  return parse_expr(p);
}
// The counterpart for statements. Sources read this way must be a whole block with its braces,
// because `parse_block` expects `{` first.
Node* read_block(Parser& p) {
  return parse_block(p);
}

// One row of a shape table. `tree` is the dump after `compact`, in which an operator appears as
// its separate punctuation characters: `<<=` is written `< < =` and `->` is written `- >`.
struct ShapeCase {
  const char* source;
  const char* tree;
};

// Runs a table through one entry point. The expectations are non-fatal, so a failing row does not
// hide the rows after it, and the trace names the source that failed.
void check_shapes(const std::vector<ShapeCase>& cases, Node* (*read)(Parser&)) {
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome out = parse_text(c.source, read);
    EXPECT_EQ(compact(out.tree), c.tree);
    // This is the same check that `RoundTrips` is built on, so a row added to a shape table is
    // held to it as well as to its expected tree.
    testing::expect_clean_read(out);
  }
}

// Pins how tightly operators bind, from postfix down to assignment. Bitwise operators bind tighter
// than comparison, unlike in C: `a | b == c & d` compares `a | b` with `c & d`. Ranges sit between
// `||` and assignment, so `..a || b` has the whole `||` as its end, while `a = b..c` assigns a
// range.
TEST(ExprGrammar, PrecedenceAndAssociativity) {
  // Several rows depend on how tokens are split. In `x.0.1` the lexer delivers `0.1` as one float
  // token, which `is_tuple_index` accepts (digits, one dot, digits), giving a single field access;
  // `x.0 .1` delivers two tokens and gives two nested accesses. `&&` is two references where an
  // operand is due but an operator after `a`, and in `a || || b` the second `||` is an empty
  // closure parameter list. `&raw` alone refers to a path called `raw`, whereas `&raw const x` is
  // a raw borrow.
  check_shapes(
      {
          {"a + b * c", "(BinaryExpr a + (BinaryExpr b * c))"},
          {"a * b + c % d", "(BinaryExpr (BinaryExpr a * b) + (BinaryExpr c % d))"},
          {"a - b - c", "(BinaryExpr (BinaryExpr a - b) - c)"},
          {"a << b >> c", "(BinaryExpr (BinaryExpr a < < b) > > c)"},
          {"a & b ^ c | d", "(BinaryExpr (BinaryExpr (BinaryExpr a & b) ^ c) | d)"},
          {"a | b == c & d", "(BinaryExpr (BinaryExpr a | b) = = (BinaryExpr c & d))"},
          {"a == b && c < d || e",
           "(BinaryExpr (BinaryExpr (BinaryExpr a = = b) & & (BinaryExpr c < d)) | | e)"},
          {"a || b && c", "(BinaryExpr a | | (BinaryExpr b & & c))"},
          {"a >= b", "(BinaryExpr a > = b)"},
          {"a = b = c", "(AssignExpr a = (AssignExpr b = c))"},
          {"a += b <<= c", "(CompoundAssignExpr a + = (CompoundAssignExpr b < < = c))"},
          {"a = b || c", "(AssignExpr a = (BinaryExpr b | | c))"},
          {"-x.f()", "(UnaryExpr - (MethodCallExpr x . (PathSegment f) (ArgList)))"},
          {"!a?", "(UnaryExpr ! (TryExpr a ?))"},
          {"--x", "(UnaryExpr - (UnaryExpr - x))"},
          {"-a * b", "(BinaryExpr (UnaryExpr - a) * b)"},
          {"&a.b", "(RefExpr & (FieldAccessExpr a . b))"},
          {"&&x", "(RefExpr & (RefExpr & x))"},
          {"a && &b", "(BinaryExpr a & & (RefExpr & b))"},
          {"a & &mut *b", "(BinaryExpr a & (RefExpr & mut (UnaryExpr * b)))"},
          {"&raw const x", "(RefExpr & raw const x)"},
          {"&raw", "(RefExpr & raw)"},
          {"*x = -y as u8", "(AssignExpr (UnaryExpr * x) = (CastExpr (UnaryExpr - y) as u8))"},
          {"a as u8 as u16", "(CastExpr (CastExpr a as u8) as u16)"},
          {"a + b as u8 * c", "(BinaryExpr a + (BinaryExpr (CastExpr b as u8) * c))"},
          {"x..y", "(RangeExpr x . . y)"},
          {"x..", "(RangeExpr x . .)"},
          {"..y", "(RangeExpr . . y)"},
          {"..", "(RangeExpr . .)"},
          {"x..=y", "(RangeExpr x . . = y)"},
          {"a + 1..b * 2", "(RangeExpr (BinaryExpr a + 1) . . (BinaryExpr b * 2))"},
          {"..a || b", "(RangeExpr . . (BinaryExpr a | | b))"},
          {"a = b..c", "(AssignExpr a = (RangeExpr b . . c))"},
          {"&..a", "(RefExpr & (RangeExpr . . a))"},
          {"x.0.1", "(FieldAccessExpr x . 0.1)"},
          {"x.0 .1", "(FieldAccessExpr (FieldAccessExpr x . 0) . 1)"},
          {"x.await?.y", "(FieldAccessExpr (TryExpr (AwaitExpr x . await) ?) . y)"},
          {"x.f::<T>(1)",
           "(MethodCallExpr x . (PathSegment f (GenericArgs : : < (TypeArg T) >)) (ArgList 1))"},
          {"f(a, b,)[0]", "(IndexExpr (CallExpr f (ArgList a , b ,)) (IndexList 0))"},
          {"|x| x + 1",
           "(ClosureExpr (ClosureParams | (ClosureParam (IdentPat x)) |) (BinaryExpr x + 1))"},
          {"a || || b", "(BinaryExpr a | | (ClosureExpr (ClosureParams | |) b))"},
          {"move |a: u8, (b, c)| -> R { a }",
           "(ClosureExpr move (ClosureParams | (ClosureParam (IdentPat a) : u8) , (ClosureParam "
           "(TuplePat (IdentPat b) , (IdentPat c))) |) (RetType - > R) (BlockExpr (Block "
           "(ExprStmt a))))"},
          {"static async move | | 1", "(ClosureExpr static async move (ClosureParams | |) 1)"},
          {"return a + b", "(ReturnExpr return (BinaryExpr a + b))"},
          {"break 'a x", "(BreakExpr break (Lifetime ' a) x)"},
          {"a = continue", "(AssignExpr a = (ContinueExpr continue))"},
          {"yield", "(YieldExpr yield)"},
          {"become f()", "(BecomeExpr become (CallExpr f (ArgList)))"},
          {"S { a, b: 1, ..base }",
           "(StructExpr (Path (PathSegment S)) (StructExprFields (FieldExpr a) , (FieldExpr b : 1) "
           ", . . base))"},
          {"Self { 0: x, .. }",
           "(StructExpr (Path (PathSegment Self)) (StructExprFields (FieldExpr 0 : x) , . .))"},
          {"(a)", "(ParenExpr a)"},
          {"(a,)", "(TupleExpr a ,)"},
          {"()", "(TupleExpr)"},
          {"[a; 3]", "(RepeatExpr a ; 3)"},
          {"[a, b,]", "(ArrayExpr a , b ,)"},
          {"m!(x) + 1", "(BinaryExpr (MacroExpr (MacroCall (Path (PathSegment m)) ! (x))) + 1)"},
          {"_ = x", "(AssignExpr (UnderscoreExpr _) = x)"},
          {"true && false", "(BinaryExpr true & & false)"},
          {"async move {}", "(BlockExpr async move (Block))"},
          {"'a: {}", "(BlockExpr (Label (Lifetime ' a) :) (Block))"},
          {"#[a] x + y",
           "(BinaryExpr (PathExpr (Attr # (AttrBody (Path (PathSegment a)))) (Path (PathSegment "
           "x))) + y)"},
          {"#[a] (x)", "(AttributedExpr (Attr # (AttrBody (Path (PathSegment a)))) (ParenExpr x))"},
          {"«a + b» * c", "(BinaryExpr (GroupExpr (BinaryExpr a + b)) * c)"},
      },
      read_expr);
}

// Pins where a statement ends when no `;` is written. A block-like expression at the start of a
// statement closes it, so `match x {} - 1` yields two statements, but the same `match` after `x =`
// is an ordinary operand of the subtraction. An `async` block is not block-like, so `async {} - 1`
// stays one expression.
TEST(ExprGrammar, StatementBoundaries) {
  // In `match x {}.f() + 1`, `parse_postfix` takes the `.` before it tests for a block-like
  // operand; the result is a method call, no longer block-like, so `+ 1` continues it. Match arms
  // follow the statement rule too: in `A => {} - 1 => 2` the block ends the first arm and `-1` is
  // the next pattern. A braced macro differs by position: `m! {} - 1` is two statements in a block
  // but one subtraction as an arm body. In conditions, `if x == S { a } {}` stops at `S`, takes `{
  // a }` as the body and leaves `{}` as a second statement; parentheses lift that restriction.
  check_shapes(
      {
          {"{ match x {} - 1 }",
           "(Block (ExprStmt (MatchExpr match x (MatchArms))) (ExprStmt (UnaryExpr - 1)))"},
          {"{ if a {} else {} *b }",
           "(Block (ExprStmt (IfExpr if a (Block) else (Block))) (ExprStmt (UnaryExpr * b)))"},
          {"{ {} (1) }", "(Block (ExprStmt (BlockExpr (Block))) (ExprStmt (ParenExpr 1)))"},
          {"{ unsafe {} [1] }",
           "(Block (ExprStmt (BlockExpr unsafe (Block))) (ExprStmt (ArrayExpr 1)))"},
          {"{ match x {}.f() + 1 }",
           "(Block (ExprStmt (BinaryExpr (MethodCallExpr (MatchExpr match x (MatchArms)) . "
           "(PathSegment f) (ArgList)) + 1)))"},
          {"{ loop {}? }", "(Block (ExprStmt (TryExpr (LoopExpr loop (Block)) ?)))"},
          {"{ async {} - 1 }", "(Block (ExprStmt (BinaryExpr (BlockExpr async (Block)) - 1)))"},
          {"{ x = match y {} - 1; }",
           "(Block (ExprStmt (AssignExpr x = (BinaryExpr (MatchExpr match y (MatchArms)) - 1)) "
           ";))"},
          {"{ if a {}; ; }", "(Block (ExprStmt (IfExpr if a (Block)) ;) (EmptyStmt ;))"},
          {"{ S { a } }",
           "(Block (ExprStmt (StructExpr (Path (PathSegment S)) (StructExprFields (FieldExpr "
           "a)))))"},
          {"{ if S {} }", "(Block (ExprStmt (IfExpr if S (Block))))"},
          {"{ if x == S { a } {} }",
           "(Block (ExprStmt (IfExpr if (BinaryExpr x = = S) (Block (ExprStmt a)))) (ExprStmt "
           "(BlockExpr (Block))))"},
          {"{ if (S {}) == x {} }",
           "(Block (ExprStmt (IfExpr if (BinaryExpr (ParenExpr (StructExpr (Path (PathSegment S)) "
           "(StructExprFields))) = = x) (Block))))"},
          {"{ for i in 0.. {} }",
           "(Block (ExprStmt (ForExpr for (IdentPat i) in (RangeExpr 0 . .) "
           "(Block))))"},
          {"{ while let Some(x) = f() {} }",
           "(Block (ExprStmt (WhileExpr while (LetExpr let (TupleStructPat (Path (PathSegment "
           "Some)) (TuplePat (IdentPat x))) = (CallExpr f (ArgList))) (Block))))"},
          {"{ if let A = b && c == d {} }",
           "(Block (ExprStmt (IfExpr if (BinaryExpr (LetExpr let (IdentPat A) = b) & & (BinaryExpr "
           "c = = d)) (Block))))"},
          {"{ while let A = S {} }",
           "(Block (ExprStmt (WhileExpr while (LetExpr let (IdentPat A) = S) (Block))))"},
          {"{ if a {} else if b {} else {} }",
           "(Block (ExprStmt (IfExpr if a (Block) else (IfExpr if b (Block) else (Block)))))"},
          {"{ let x: u8 = 1; let Some(y) = z else { return }; }",
           "(Block (LetStmt let (IdentPat x) : u8 = 1 ;) (LetStmt let (TupleStructPat (Path "
           "(PathSegment Some)) (TuplePat (IdentPat y))) = z else (Block (ExprStmt (ReturnExpr "
           "return))) ;))"},
          {"{ m! {} - 1 }",
           "(Block (MacroStmt (MacroCall (Path (PathSegment m)) ! {})) (ExprStmt (UnaryExpr - "
           "1)))"},
          {"{ m! {}; m!{}..x }",
           "(Block (MacroStmt (MacroCall (Path (PathSegment m)) ! {}) ;) (MacroStmt (MacroCall "
           "(Path (PathSegment m)) ! {})) (ExprStmt (RangeExpr . . x)))"},
          {"{ m! {}.f(); }",
           "(Block (ExprStmt (MethodCallExpr (MacroExpr (MacroCall (Path (PathSegment m)) ! {})) . "
           "(PathSegment f) (ArgList)) ;))"},
          {"{ a::m!(x); m![y] }",
           "(Block (ExprStmt (MacroExpr (MacroCall (Path (PathSegment a) : : (PathSegment m)) ! "
           "(x))) ;) (ExprStmt (MacroExpr (MacroCall (Path (PathSegment m)) ! [y]))))"},
          {"{ macro_rules! get { () => {} } }",
           "(Block (MacroItem (MacroCall (Path (PathSegment macro_rules)) ! get {() = > {}})))"},
          {"{ other! name (); x }",
           "(Block (MacroItem (MacroCall (Path (PathSegment other)) ! name ()) ;) (ExprStmt x))"},
          {"{ m! try {} }", "(Block (MacroItem (MacroCall (Path (PathSegment m)) ! try {})))"},
          {"{ #[a] m! {} }",
           "(Block (MacroStmt (Attr # (AttrBody (Path (PathSegment a)))) (MacroCall (Path "
           "(PathSegment m)) ! {})))"},
          {"{ #[inline] fn f() {} x }",
           "(Block (Fn (Attr # (AttrBody (Path (PathSegment inline)))) (FnSig fn f (GenericParams) "
           "(ParamList)) (Block)) (ExprStmt x))"},
          {"{ #[cfg(a)] x; }",
           "(Block (ExprStmt (Attr # (AttrBody (Path (PathSegment cfg)) (a))) x ;))"},
          {"{ match x { A => {} B => 1, C if d => return, } }",
           "(Block (ExprStmt (MatchExpr match x (MatchArms (MatchArm (IdentPat A) = > (BlockExpr "
           "(Block))) (MatchArm (IdentPat B) = > 1 ,) (MatchArm (IdentPat C) if d = > (ReturnExpr "
           "return) ,)))))"},
          {"{ match x { A => {} - 1 => 2 } }",
           "(Block (ExprStmt (MatchExpr match x (MatchArms (MatchArm (IdentPat A) = > (BlockExpr "
           "(Block))) (MatchArm (LiteralPat - 1) = > 2)))))"},
          {"{ match x { A => m! {} - 1 } }",
           "(Block (ExprStmt (MatchExpr match x (MatchArms (MatchArm (IdentPat A) = > (BinaryExpr "
           "(MacroExpr (MacroCall (Path (PathSegment m)) ! {})) - 1))))))"},
          {"{ 'a: loop { break 'a; } }",
           "(Block (ExprStmt (LoopExpr (Label (Lifetime ' a) :) loop (Block (ExprStmt (BreakExpr "
           "break (Lifetime ' a)) ;)))))"},
          {"{ loop { if break {} } }",
           "(Block (ExprStmt (LoopExpr loop (Block (ExprStmt (IfExpr if (BreakExpr break) "
           "(Block)))))))"},
      },
      read_block);
}

// Printing gives the input back, token for token with spacing.
TEST(ExprGrammar, RoundTrips) {
  // No tree is written down for these sources, so a change that reshapes nodes but keeps their
  // tokens in order passes here. Syntax whose structure matters also needs a row in one of the
  // shape tables.
  const char* sources[] = {
      "{ let v: Vec<u8> = (0..10).map(|x| x * 2).collect::<Vec<_>>(); v }",
      "{ #![allow(x)] let mut a = [0u8; 4]; a[1..=2].copy_from_slice(&b[..]); }",
      "{ x.0.1 += y.0; self.f()?.await.g::<'a, T>(1,).h }",
      "{ let f = async move |a, b: &mut T| -> Result<(), E> { Ok(()) }; f }",
      "{ match e { #[cfg(a)] A | B if x > 0 => {}, C(..) => m!(c), _ => unreachable!() } }",
      "{ if let Some(x) = y && let Ok(z) = x && z != 0 { z } else if b { 0 } else { 1 } }",
      "{ 'outer: for (i, x) in xs.iter().enumerate() { while i < 3 { continue 'outer; } } }",
      "{ let _ = <T as Tr>::f(&raw mut x, !y, -1.5, 'c', \"s\", b'x'); }",
      "{ unsafe { *p = 1 } const { 2 } async {}; loop {} }",
      "{ let x = &&&mut **y as *const u8 as usize; x >>= 1; x ^= !0; }",
      "{ S { a, #[cfg(b)] b: 1, ..Default::default() }; T(1)(2)[3] }",
      "{ _ = x; (a, b) = (b, a); [c, .., d] = e; }",
      "{ <T as Tr>::Assoc { a: 1 }; Self { ..*self } }",
      "{ let x = || || 1; let y = |&(a, b): &(u8, u8)| a + b; }",
      "{ return; break; yield 1; become f(x) }",
      "{ do yeet; do yeet E(1); super let x = &temp(); x }",
      "{ f(const |i| i + 4).map(const move || 1) }",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    testing::expect_clean_read(parse_text(source, read_block));
  }
}

// Messages are compared whole, not by prefix, so rewording a parser error means updating its row
// here.
TEST(ExprGrammar, Errors) {
  struct Case {
    const char* source;
    const char* error;
  };
  // Many rows reach one specific exit of the grammar. For `A => 1 B => 2`, `parse_arm` reads `1`,
  // finds no comma, is not at the end of the group and has a body that is not block-like, so it
  // reports the missing comma. For `if a {} else b`, no `if` follows `else`, so `parse_block` is
  // called and wants a brace. `if (let a = b) {}` fails because the permission for `let` given to
  // the condition does not carry into the parentheses.
  const Case cases[] = {
      {"{ a < b < c }", "comparison operators cannot be chained"},
      {"{ a == b < c }", "comparison operators cannot be chained"},
      {"{ a..b..c }", "range operators cannot be chained"},
      {"{ a...b }", "unexpected `...`"},
      {"{ a..= }", "inclusive range with no end"},
      {"{ let x = 1 }", "expected `;`"},
      {"{ a b }", "expected `;`"},
      {"{ -{ x }[0] }", "expected `;`"},
      {"{ async {} let x = 1; }", "expected `;`"},
      {"{ if a }", "expected `{`"},
      {"{ if a {} else b }", "expected `{`"},
      {"{ f(a b) }", "expected `,`"},
      {"{ match x { A => 1 B => 2 } }", "expected `,`"},
      {"{ x.f::<T> }", "field expressions cannot have generic arguments"},
      {"{ x.0u8 }", "invalid tuple index"},
      {"{ x. }", "expected field name or method"},
      {"{ x = let y = 1; }", "expected expression, found `let`"},
      {"{ if (let a = b) {} }", "expected expression, found `let`"},
      {"{ 'a: unsafe {} }", "expected `while`, `for`, `loop` or `{` after a label"},
      {"{ #[a] }", "expected a statement after attributes"},
      {"{ |a| -> u8 a }", "expected `{`"},
      {"{ m! }", "expected `(`, `[` or `{`"},
      {"{ a + }", "expected expression"},
      {"{ (a + ) }", "expected expression"},
      {"{ S { a: } }", "expected expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(parse_text(c.source, read_block).error, c.error);
  }
  // Running out of tokens at the very end of the input is worded differently from running out
  // inside a group: `{ a + }` above reports just `expected expression`, while here the end of
  // input is named first.
  Outcome end = parse_text("a +", read_expr);
  EXPECT_EQ(end.error, "unexpected end of input, expected expression");
}

// ---- limits -------------------------------------------------------------

using testing::kMacroStack;
using testing::run_on_stack;

// The nesting tests assemble their token trees by hand from pieces like this one rather than from
// source text, so their depth does not depend on the lexer.
TokenTree ident(std::string_view text) {
  return TokenTree::ident(text, tokens::Span::call_site());
}

// `depth` groups of `delimiter` around `inner`, built from the inside out.
TokenStream nested(Delimiter delimiter, size_t depth, std::vector<TokenTree> inner) {
  TokenStream stream(std::move(inner));
  // Each pass makes the stream so far the sole content of a new group: for `x` in parentheses, two
  // passes give `((x))` and a depth of zero returns `inner` unchanged. Building in a loop keeps
  // construction itself from recursing at a depth of 100000.
  for (size_t i = 0; i < depth; ++i) {
    stream = TokenStream({TokenTree::group(delimiter, stream, tokens::Span::call_site())});
  }
  return stream;
}

// Parses `stream` on a macro's stack; returns the error (empty on success)
// and reports the stack the parse used.
std::string parse_on_macro_stack(const TokenStream& stream, Node* (*read)(Parser&),
                                 size_t* used = nullptr) {
  // Lives outside the callback because the tree, the parser and the node are all gone when the
  // callback returns; the message is what survives of the parse.
  std::string error;
  size_t touched = run_on_stack(kMacroStack, [&] {
    // Declared before the parser, which is constructed on it, so it is destroyed after the parser.
    // Both are destroyed inside the callback, which means the teardown of a deep tree also has to
    // fit on the small stack.
    Tree tree;
    Parser p(stream, tree);
    Node* node = read(p);
    // A null node must come with a recorded error, since callers such as `push_child` just pass
    // null upward without reporting anything. A null without one gets a text of its own, which
    // matches neither the empty string nor `nesting too deep`, so the tests below fail on it.
    if (!node) error = p.failed() ? p.error().message : "null without error";
  });
  // The measurement is optional; the check on refused input leaves it out.
  if (used) *used = touched;
  return error;
}

// Nesting that follows the input's own structure is bounded by the stack it
// takes: a thousand levels of any construct parse, within the budget, and a
// hundred thousand are refused cleanly.
TEST(ExprGrammar, DeepNestingIsBoundedByTheStack) {
  // A family of inputs that grows with one number: `make(n)` builds about `n` levels of a
  // construct, and `read` is the entry point that accepts its outermost form.
  struct Shape {
    const char* name;
    std::function<TokenStream(size_t)> make;
    Node* (*read)(Parser&);
  };
  // Returns a new vector on each call, because `nested` consumes the one it is given. The shapes
  // capture this lambda and `prefix` by reference, so both must stay in scope as long as the
  // shapes are used.
  auto x = [] { return std::vector<TokenTree>{ident("x")}; };
  // Repeats `head` and ends with `x`: a depth of 2 with `return` gives `return return x`. The
  // token stream is flat, yet every repetition is the operand or body of the one before, so the
  // parse nests even though the input has no groups.
  auto prefix = [](std::vector<TokenTree> head, size_t depth) {
    std::vector<TokenTree> trees;
    for (size_t i = 0; i < depth; ++i) trees.insert(trees.end(), head.begin(), head.end());
    trees.push_back(ident("x"));
    return TokenStream(std::move(trees));
  };
  const Shape shapes[] = {
      {"parens", [&](size_t n) { return nested(Delimiter::Parenthesis, n, x()); }, read_expr},
      {"arrays", [&](size_t n) { return nested(Delimiter::Bracket, n, x()); }, read_expr},
      {"blocks", [&](size_t n) { return nested(Delimiter::Brace, n, x()); }, read_block},
      {"closures",
       [&](size_t n) {
         // Joint spacing marks the first bar as touching the second, so each pair reads as the
         // `||` of a closure without parameters.
         return prefix({TokenTree::punct('|', tokens::Spacing::Joint, {}),
                        TokenTree::punct('|', tokens::Spacing::Alone, {})},
                       n);
       },
       read_expr},
      {"returns", [&](size_t n) { return prefix({ident("return")}, n); }, read_expr},
      {"calls",
       [&](size_t n) {
         // f(f(f(x)))
         TokenStream s({ident("x")});
         // Works from the inside out, like `nested`: after two passes `x` has become `f(f(x))`.
         for (size_t i = 0; i < n; ++i) {
           s = TokenStream({ident("f"), TokenTree::group(Delimiter::Parenthesis, s, {})});
         }
         return s;
       },
       read_expr},
      {"ifs",
       [&](size_t n) {
         // if x { if x { ... } }
         TokenStream s({ident("x")});
         // The stream so far becomes the body of a new `if`, so two passes give `if x { if x { x }
         // }`. This nests through bodies, unlike an `else if` chain, which `parse_if` reads in a
         // loop.
         for (size_t i = 0; i < n; ++i) {
           s = TokenStream({ident("if"), ident("x"), TokenTree::group(Delimiter::Brace, s, {})});
         }
         return s;
       },
       read_expr},
      {"matches",
       [&](size_t n) {
         // match x { _ => match x { _ => ... } }
         TokenStream s({ident("x")});
         for (size_t i = 0; i < n; ++i) {
           // Starts the arm with `_ =>`; the equals sign is joint so that the two characters form
           // one arrow.
           std::vector<TokenTree> arm = {ident("_"),
                                         TokenTree::punct('=', tokens::Spacing::Joint, {}),
                                         TokenTree::punct('>', tokens::Spacing::Alone, {})};
           // The stream so far is spliced in as the arm's body without a group of its own. After
           // the first pass it is just `match`, `x` and one brace group, so an arm holds six
           // tokens and the work per level stays constant.
           for (const TokenTree& t : s) arm.push_back(t);
           s = TokenStream({ident("match"), ident("x"),
                            TokenTree::group(Delimiter::Brace, TokenStream(std::move(arm)), {})});
         }
         return s;
       },
       read_expr},
      {"lets",
       [&](size_t n) {
         // { let a = { let a = { ... }; a }; a }
         TokenStream s({ident("x")});
         // One step adds an inner block around the stream so far, as the initializer, and an outer
         // block around the `let`. With `n` = 100 that is 50 steps and 100 blocks. `n` must be at
         // least 2: below that no step runs and the bare `x` left over is not a block.
         for (size_t i = 0; i < n / 2; ++i) {  // two blocks per step
           s = TokenStream({TokenTree::group(
               Delimiter::Brace,
               TokenStream({ident("let"), ident("a"),
                            TokenTree::punct('=', tokens::Spacing::Alone, {}),
                            TokenTree::group(Delimiter::Brace, s, {}),
                            TokenTree::punct(';', tokens::Spacing::Alone, {}), ident("a")}),
               {})});
         }
         return s;
       },
       read_block},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    size_t used = 0;
    // The shallow run supplies the figure printed next, which is informational and not asserted.
    // Dividing the total by 100 spreads the fixed cost of starting a parse over the levels, so it
    // slightly overstates the cost of one level.
    EXPECT_EQ(parse_on_macro_stack(shape.make(100), shape.read, &used), "");
    std::printf("%s: %zu bytes of stack per level\n", shape.name, used / 100);
    EXPECT_EQ(parse_on_macro_stack(shape.make(1000), shape.read, &used), "");
    // `used` now holds the measurement of the 1000-level run. The allowance on top of the budget
    // is 65536 bytes, so a change that makes the parser's frames much larger can fail here even if
    // the parse still succeeds.
    EXPECT_LT(used, kStackBudget + (size_t{64} << 10));
    // Far beyond it: a clean error. (Freeing a 100k-deep token tree recurses,
    // so the stream is released on a large stack.)
    TokenStream deep = shape.make(100000);
    // The exact message matters: a crash, a success or a null without an error would each show up
    // differently. The stream is passed by reference and outlives the call, which leaves its
    // release to the next statement.
    EXPECT_EQ(parse_on_macro_stack(deep, shape.read), "nesting too deep");
    run_on_stack(
        size_t{256} << 20, [&] { deep = TokenStream(); }, false);
  }
}

// Operator chains and prefix runs of any length are read without recursion.
TEST(ExprGrammar, LongChainsDoNotRecurse) {
  // Builds `head`, then `unit` `n` times, then `tail`: `a` with ` + a` and `n` = 2 gives `a + a +
  // a`.
  auto repeat = [](const std::string& head, const std::string& unit, const std::string& tail,
                   size_t n) {
    std::string s = head;
    s.reserve(head.size() + unit.size() * n + tail.size());
    for (size_t i = 0; i < n; ++i) s += unit;
    return s + tail;
  };
  const size_t n = 100000;
  // The chains cover the separate loops of the parser: left- and right-associative operators,
  // postfix operators, prefix runs and `else if`. Several give a tree as deep as the chain is
  // long; in the last one each `IfExpr` is a child of the one before, so `parse_if` must keep
  // moving `current` instead of calling itself.
  const std::string sources[] = {
      repeat("a", " + a", "", n),
      repeat("a", " = a", "", n),
      repeat("x", ".f()", "", n),
      repeat("x", "?", "", n),
      repeat("", "!", "x", n),
      repeat("", "- ", "x", n),
      repeat("", "&", "x", n),
      repeat("", "* ", "x as u8", n),
      repeat("if a {}", " else if a {}", " else {}", n),
  };
  for (const std::string& source : sources) {
    // The first 20 characters are enough to tell the chains apart and keep a source of 100000
    // repetitions out of a failure message.
    SCOPED_TRACE(source.substr(0, 20));
    // Started before lexing, so the time limit covers lexing, parsing, printing and the comparison
    // together.
    auto start = std::chrono::steady_clock::now();
    TokenStream input = testing::lex(source);
    std::string error;
    bool same = false;
    // One MiB shared by 100000 elements leaves about 10 bytes each, far less than a call frame, so
    // recursion per element cannot fit. Printing and destroying the tree happen in here as well
    // and are bound by the same limit.
    run_on_stack(1 << 20, [&] {
      Tree tree;
      Parser p(input, tree);
      Node* node = parse_expr(p);
      if (!node) {
        // Copied out before the parser is destroyed. The early return leaves `same` false, so a
        // failed parse trips both expectations below.
        error = p.error().message;
        return;
      }
      // Both sides go through the same conversion and are compared as tokens, so a chain that was
      // cut short or reordered is caught even when the parse reported success.
      same = testing::exact_tokens(print(*node)) == testing::exact_tokens(input);
    });
    EXPECT_EQ(error, "");
    EXPECT_TRUE(same);
    // Generous for unoptimized builds; quadratic work would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace quorel::syntax
