// Patterns.
#include <gtest/gtest.h>

#include <string>

#include "syntax/grammar.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::syntax {
namespace {

using testing::Entry;
using testing::Outcome;
using testing::parse_text;

// These macros rely on the joining of adjacent string literals, so their arguments must be
// literals too: ID("a") gives `(IdentPat a)`.
#define ID(name) "(IdentPat " name ")"
// Tokens are printed with a space between them, which is why `-1` is written LIT("- 1").
#define LIT(text) "(LiteralPat " text ")"
// Covers one segment without arguments; longer paths are spelled out in the rows.
#define PATH(name) "(Path (PathSegment " name "))"

// Pins the printed tree of each pattern form. Operators appear character by character, so `..=` is
// `. . =`. Neighbouring rows mark fine distinctions: `(a)` is a ParenPat, but `(a,)` and `(..)`
// are TuplePats.
TEST(PatternGrammar, Shapes) {
  // Each row holds the entry point, the source, the expected tree and the text that must stay
  // unread. For example, PatternNoTopAlt on `a | b` yields `a` and leaves `| b`. The marks `«` and
  // `»` stand for an invisible group. A group that becomes a path prints like an ordinary Path,
  // since flatten_invisible drops the extra level.
  const std::tuple<Entry, const char*, const char*, const char*> cases[] = {
      {Entry::Pattern, "ref mut x @ Some(_)",
       "(IdentPat ref mut x @ (TupleStructPat " PATH("Some") " (TuplePat (WildcardPat _))))", ""},
      {Entry::Pattern, "&&x", "(RefPat & (RefPat & " ID("x") "))", ""},
      {Entry::Pattern, "S { box ref a, b: box (c, _) }",
       "(StructPat " PATH("S") " (StructPatFields (FieldPat (BoxPat box (IdentPat ref a))) , "
                               "(FieldPat b : (BoxPat box (TuplePat " ID(
                                   "c") " , (WildcardPat _))))))",
       ""},
      {Entry::Pattern, "&mut (a, b)", "(RefPat & mut (TuplePat " ID("a") " , " ID("b") "))", ""},
      {Entry::Pattern, "(a)", "(ParenPat " ID("a") ")", ""},
      {Entry::Pattern, "(a,)", "(TuplePat " ID("a") " ,)", ""},
      {Entry::Pattern, "(..)", "(TuplePat (RestPat . .))", ""},
      {Entry::Pattern, "[first, rest @ .., last]",
       "(SlicePat " ID("first") " , (IdentPat rest @ (RestPat . .)) , " ID("last") ")", ""},
      {Entry::Pattern, "-1", LIT("- 1"), ""},
      {Entry::Pattern, "true", LIT("true"), ""},
      {Entry::Pattern, "b'x'", LIT("b'x'"), ""},
      {Entry::Pattern, "1..=5", "(RangePat " LIT("1") " . . = " LIT("5") ")", ""},
      {Entry::Pattern, "(..=5, 3.., ..4, 'a'...'z', -2..0)",
       "(TuplePat (RangePat . . = " LIT("5") ") , (RangePat " LIT("3") " . .) , (RangePat . . " LIT(
           "4") ") , (RangePat " LIT("'a'") " . . . " LIT("'z'") ") , (RangePat " LIT("- 2") " . "
                                                                                             "."
                                                                                             " " LIT(
                                                                                                 "0") "))",
       ""},
      {Entry::Pattern, "A::B..=C",
       "(RangePat (PathPat (Path (PathSegment A) : : (PathSegment B))) . . = (PathPat " PATH(
           "C") "))",
       ""},
      // A lone name binds; `None` too (name resolution tells it apart later).
      {Entry::Pattern, "None", ID("None"), ""},
      {Entry::Pattern, "r#type", ID("r#type"), ""},
      {Entry::Pattern, "Self", "(PathPat " PATH("Self") ")", ""},
      {Entry::Pattern, "Self(a)", "(TupleStructPat " PATH("Self") " (TuplePat " ID("a") "))", ""},
      {Entry::Pattern, "Foo::<u8>::Bar",
       "(PathPat (Path (PathSegment Foo (GenericArgs : : < (TypeArg (PathType " PATH(
           "u8") ")) >)) : : (PathSegment Bar)))",
       ""},
      {Entry::Pattern, "<T as Tr>::C",
       "(PathPat (Path (QSelf < (PathType " PATH("T") ") as " PATH(
           "Tr") " >) : : (PathSegment C)))",
       ""},
      {Entry::Pattern, "Foo { a, ref mut b, c: 1, 0: x, #[cfg(x)] d, #[a] .. }",
       "(StructPat " PATH("Foo") " (StructPatFields (FieldPat " ID(
           "a") ") , (FieldPat (IdentPat"
                " ref mut b)) , (FieldPat c : " LIT("1") ") , (FieldPat 0 : " ID(
                    "x") ") , (FieldPat (Attr"
                         " # (AttrBody " PATH("cfg") " (x))) " ID(
                             "d") ") , (Attr # (AttrBody " PATH("a") ")) (RestPat . .)))",
       ""},
      {Entry::Pattern, "m!(x) | Some(A | B)",
       "(OrPat (MacroPat (MacroCall " PATH("m") " ! (x))) | (TupleStructPat " PATH(
           "Some") " (TuplePat (OrPat " ID("A") " | " ID("B") "))))",
       ""},
      {Entry::Pattern, "| A", "(OrPat | " ID("A") ")", ""},
      {Entry::PatternNoTopAlt, "a | b", ID("a"), "| b"},
      {Entry::Pattern, "x!", ID("x"), "!"},
      {Entry::Pattern, "a @ 1..=5", "(IdentPat a @ (RangePat " LIT("1") " . . = " LIT("5") "))",
       ""},
      {Entry::Pattern, "x if y", ID("x"), "if y"},
      // `$p:pat` keeps its group; `$p:path` before `(..)` / `{..}` becomes the path.
      {Entry::Pattern, "«Some(x)» | _",
       "(OrPat (GroupPat (TupleStructPat " PATH("Some") " (TuplePat " ID("x") "))) | (WildcardPat"
                                                                              " _))",
       ""},
      {Entry::Pattern, "«1»..=«2»",
       "(RangePat (GroupPat " LIT("1") ") . . = (GroupPat " LIT("2") "))", ""},
      {Entry::Pattern, "«Foo» { a }",
       "(StructPat " PATH("Foo") " (StructPatFields (FieldPat " ID("a") ")))", ""},
      {Entry::Pattern, "«a::B»(x)",
       "(TupleStructPat (Path (PathSegment a) : : (PathSegment B)) (TuplePat " ID("x") "))", ""},
  };
  for (const auto& [entry, source, tree, rest] : cases) {
    // Adds the source to a failure message, since all rows share the same expectations. EXPECT
    // rather than ASSERT lets the remaining rows run after a mismatch.
    SCOPED_TRACE(source);
    Outcome out = parse_text(source, entry);
    EXPECT_EQ(out.tree, tree);
    testing::expect_clean_read(out, rest);
  }
}

// The braces hold an ordinary block, so the `1` appears as an ExprStmt. It needs no `;` because
// finish_expr_stmt accepts the end of the block.
TEST(PatternGrammar, ConstBlock) {
  Outcome out = parse_text("const { 1 }", Entry::Pattern);
  EXPECT_EQ(out.tree, "(ConstBlockPat const (Block (ExprStmt (LiteralExpr 1))))");
  EXPECT_TRUE(out.round_trip);
}

// Compares the message alone, not the tree. Rows whose input runs out carry the "unexpected end of
// input" prefix, while those stopped by a wrong token, such as `(a b)`, name just what was
// expected. `«a b»` covers a token left over inside an invisible group.
TEST(PatternGrammar, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input, expected pattern"},
      {"Foo { .., }", "expected `}`"},
      {"Foo { a b }", "expected `,` or `}`"},
      {"(a b)", "expected `,` or `)`"},
      {"[a b]", "expected `,` or `]`"},
      {"mut", "unexpected end of input, expected identifier"},
      {"ref 1", "expected identifier"},
      {"-x", "expected pattern"},
      {"1..=", "unexpected end of input, expected range end"},
      {"«a b»", "unexpected token"},
  };
  for (const auto& [source, message] : cases) {
    SCOPED_TRACE(source);
    // The comparison is exact, so rewording a message in the grammar means changing its row here.
    EXPECT_EQ(parse_text(source, Entry::Pattern).error, message);
  }
}

// Input nested 100000 levels deep must end in an ordinary error instead of exhausting the stack. A
// recursive grammar function that lacks a Parser::Nesting guard can break this.
TEST(PatternGrammar, DeepNestingFailsCleanly) {
  // Joins 100000 copies of `part` and then `end`. The `A::<` source has no closing `>`, which does
  // no harm: the depth error is expected long before the input ends.
  auto repeat = [](std::string_view part, std::string_view end) {
    std::string out;
    for (int i = 0; i < 100000; ++i) out += part;
    return out + std::string(end);
  };
  // The three sources recurse by different routes: references, `@` subpatterns, and generic
  // arguments, where parse_path and parse_generic_args each hold a guard.
  for (const std::string& source : {repeat("&", "x"), repeat("x @ ", "_"), repeat("A::<", "")}) {
    // Shortened because the sources run to 100000 characters and more.
    SCOPED_TRACE(source.substr(0, 20));
    tokens::TokenStream input = testing::lex(source);
    EXPECT_EQ(testing::error_on_macro_stack(input, Entry::Pattern), "nesting too deep");
  }
  tokens::TokenStream x = testing::lex("x");
  // Delimited groups nest in the token tree itself, so they are built directly around `x` instead
  // of being lexed from text.
  for (tokens::Delimiter d : {tokens::Delimiter::Parenthesis, tokens::Delimiter::Bracket}) {
    tokens::TokenStream input = testing::nest_groups(d, 100000, x);
    EXPECT_EQ(testing::error_on_macro_stack(input, Entry::Pattern), "nesting too deep");
    // Assigning an empty stream drops the deep nest inside the call, on a stack of 256 << 20 bytes
    // (256 MiB). Otherwise it would be released at the end of the loop body on the test's own
    // stack, where freeing may recurse once per level.
    testing::run_on_stack(
        size_t{256} << 20, [&] { input = tokens::TokenStream(); }, false);
  }
}

}  // namespace
}  // namespace quorel::syntax
