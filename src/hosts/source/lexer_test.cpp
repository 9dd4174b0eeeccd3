/*
 * Runs lex() on short Rust snippets and compares the result with expected text. Most tests are
 * tables of cases that go through lex_text, which turns an outcome into three strings: a token
 * dump, the spacing of the puncts, and a positioned error. What those strings can't show, such as
 * spans, raw flags and hygiene, is checked by lexing into a local SourceHost and asking it about
 * single tokens. That host has to outlive the checks, because spans are resolved through it.
 */
#include "hosts/source/lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "hosts/compiler/wire.h"
#include "syntax/dump.h"

namespace quorel::hosts::source {
namespace {

using tokens::TokenStream;
using tokens::TokenTree;

// The spacing of every punct, in order, as a string of J (joint) and A (alone).
void spacing_of(const TokenStream& stream, std::string& out) {
  for (const TokenTree& t : stream) {
    // One letter per punct and nothing for other tokens: `1..2` adds "JA", since the second dot is
    // followed by a literal.
    if (t.is_punct()) out += t.joint() ? 'J' : 'A';
    // Recursing at the group's own place keeps the letters in source order. The delimiters add no
    // letter, so `f(a, [b] {c})` yields just "A" for its comma.
    if (t.is_group()) spacing_of(t.stream(), out);
  }
}

// Outcome of one lex_text call. Either `error` is set and the other two are empty, or `error` is
// empty and the other two describe the tokens.
struct Lexed {
  std::string dump;
  std::string spacing;
  std::string error;  // "LINE:COL message"
};

// Everything returned is an owned string, so the result stays valid after the local host is gone.
// Spans would not be usable by then, which is why the error position is turned into text here.
Lexed lex_text(std::string text) {
  SourceHost host(std::move(text));
  syntax::Result<TokenStream> result = lex(host);
  Lexed out;
  if (!result) {
    const Location& at = host.location(result.error().first);
    out.error =
        std::to_string(at.line) + ":" + std::to_string(at.column) + " " + result.error().message;
    return out;
  }
  out.dump = syntax::dump_tokens(*result);
  spacing_of(*result, out.spacing);
  return out;
}

// The dump separates puncts with a space whether or not they were joint, so `++` and `+ +` have
// the same dump. The `spacing` field tells them apart: "JA" against "AA".
struct FormCase {
  const char* input;
  const char* dump;
  const char* spacing;
};

// Each expectation was checked against rustc 1.95 with a proc macro that
// prints the tokens it is given.
TEST(Lexer, TokenForms) {
  // Inputs are C strings, so a NUL byte in one would cut the case short when it is converted to
  // std::string.
  const FormCase cases[] = {
      // Tuple indices and the forms around `1.`.
      {"x.0.1 x.0 x . 0 . 1 x.0e1", "x . 0.1 x . 0 x . 0 . 1 x . 0e1", "AAAAA"},
      {"1. 1..2 1.foo() 2.e3 1.._", "1. 1 . . 2 1 . foo () 2 . e3 1 . . _", "JAAAJA"},
      {"1.0.0 1e3.4 0x1.e3 1_u8.0", "1.0 . 0 1e3 . 4 0x1 . e3 1_u8 . 0", "AAAA"},
      {"1.0f32 1e10 0x_ff 1u8 1.5e-3 1E+5f64 1_f32 0x1f32 1e_3 1.0e+10_f32 0b_1 1__ 0o17 1.0f",
       "1.0f32 1e10 0x_ff 1u8 1.5e-3 1E+5f64 1_f32 0x1f32 1e_3 1.0e+10_f32 0b_1 1__ 0o17 1.0f", ""},
      // Lifetimes, raw lifetimes and labels; identifiers and raw identifiers.
      {"'a 'static '_ 'r#a 'a: loop", "' a ' static ' _ ' r#a ' a : loop", "JJJJJA"},
      {"r#fn r#a fn _ é 日本 x_1", "r#fn r#a fn _ é 日本 x_1", ""},
      // Character, byte and string literals with suffixes and raw forms.
      {R"('a' '\n' '\u{1F600}' '🙂' b'x' b'\'' '\'' '"' 'c'x b'x'y '\\')",
       R"('a' '\n' '\u{1F600}' '🙂' b'x' b'\'' '\'' '"' 'c'x b'x'y '\\')", ""},
      {R"("s" r"raw" r#"x"y"# b"bs" br"b" br#"b"# c"c" cr"c" cr#"c"# "suf"suf "\\\n  x" r##"a"#"##)",
       R"("s" r"raw" r#"x"y"# b"bs" br"b" br#"b"# c"c" cr"c" cr#"c"# "suf"suf "\\\n  x" r##"a"#"##)",
       ""},
      {R"(c"é\xFF" b"\xFF" "\x7f" cr"\0" "\u{1_F600}")",
       R"(c"é\xFF" b"\xFF" "\x7f" cr"\0" "\u{1_F600}")", ""},
      // A punct is joint exactly when another punct follows at once; a
      // lifetime, a literal, a delimiter or a comment does not count.
      {"a+b += +() &'a &&x -1 => ..= ::< $x @ ~ ? #[a] #!x",
       "a + b + = + () & ' a & & x - 1 = > . . = : : < $ x @ ~ ? # [a] # ! x",
       "AJAAAJJAAJAJJAJJAAAAAAJA"},
      {"+/*c*/+ +//c\n+ a/b /= *-", "+ + + + a / b / = * -", "AAAAAJAJA"},
      // Comments, nested block comments; groups.
      {"a /* x /* y */ z */ b /*/**/*/ c /**/ d /***/ e //// f\n g", "a b c d e g", ""},
      {"f(a, [b] {c})", "f (a , [b] {c})", "A"},
      // Shebang, byte order mark, and inner attributes that are no shebang.
      {"#!/usr/bin/env run\nfn", "fn", ""},
      {"\xEF\xBB\xBF#!x\nfn", "fn", ""},
      {"#![allow(x)]", "# ! [allow (x)]", "JA"},
      {"#! /*c*/ [x]", "# ! [x]", "JA"},
      // CRLF line breaks read as LF inside literals.
      {"\"a\r\nb\"\r\nx", "\"a\nb\" x", ""},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.input);
    Lexed lexed = lex_text(c.input);
    // Comparing the error first makes a refused input show its message, not just an empty dump.
    // These are EXPECTs, so one failing case doesn't stop the rest of the table.
    EXPECT_EQ(lexed.error, "");
    EXPECT_EQ(lexed.dump, c.dump);
    EXPECT_EQ(lexed.spacing, c.spacing);
  }
}

TEST(Lexer, FlagsAndSpans) {
  SourceHost host("r#fn  'r#a\n  é 'x' (b)");
  syntax::Result<TokenStream> result = lex(host);
  ASSERT_TRUE(result.ok());
  const TokenStream& s = *result;
  // Six trees: `fn`, the quote, `a`, `é`, `'x'` and the group. ASSERT ends the test here on a
  // different count, before the indexing below could run past the end.
  ASSERT_EQ(s.size(), 6u);
  EXPECT_TRUE(s[0].raw());
  EXPECT_EQ(s[0].text(), "fn");
  // A raw identifier has the text "fn" but must not match as the keyword, so code looking for `fn`
  // passes over `r#fn`.
  EXPECT_FALSE(s[0].is_ident("fn"));
  // Both tokens of a lifetime span all of it, as rustc gives them.
  EXPECT_EQ(host.text_of(s[1].span()), "'r#a");
  EXPECT_EQ(host.text_of(s[2].span()), "'r#a");
  EXPECT_TRUE(s[2].raw());
  // Columns count characters.
  const Location& literal = host.location(s[4].span());
  EXPECT_EQ(literal.line, 2u);
  // Two spaces, `é` and a space come before the literal, giving column 5. `é` takes two bytes in
  // UTF-8, so counting bytes would give 6.
  EXPECT_EQ(literal.column, 5u);
  EXPECT_EQ(host.text_of(s[4].span()), "'x'");
  const TokenTree& group = s[5];
  EXPECT_EQ(host.text_of(group.span()), "(b)");
  // A group carries three spans: the whole of it, and one for each delimiter.
  EXPECT_EQ(host.text_of(group.span_open()), "(");
  EXPECT_EQ(host.text_of(group.span_close()), ")");
  EXPECT_EQ(host.location(group.span_close()).column, 11u);
  EXPECT_EQ(host.hygiene(s[0].span()), Hygiene::User);
}

// There is no spacing field here; the jointness of the generated puncts is checked after the
// table, on a single comment.
struct DocCase {
  const char* input;
  const char* dump;
};

// rustc hands doc comments to proc macros as `#[doc = "..."]` with an
// ordinary string literal escaped like char::escape_debug.
TEST(Lexer, DocComments) {
  const DocCase cases[] = {
      {"/// plain", R"(# [doc = " plain"])"},
      {"//! inner", R"(# ! [doc = " inner"])"},
      {"///", R"(# [doc = ""])"},
      {"/** block\n * star */", R"(# [doc = " block\n * star "])"},
      {"/*! inner block */ /*!*/", R"(# ! [doc = " inner block "] # ! [doc = ""])"},
      {"/** a /* nested */ b */", R"(# [doc = " a /* nested */ b "])"},
      {"//// four\n/***/ /**/ /*** x */", ""},
      {"/// has \"quote\" it's \\ tab\t", R"(# [doc = " has \"quote\" it\'s \\ tab\t"])"},
      {"/// é \u0301c \u200b \x01", R"(# [doc = " é \u{301}c \u{200b} \u{1}"])"},
      {"/// doc\r\nx", R"(# [doc = " doc"] x)"},
      {"/** a\r\n b */", R"(# [doc = " a\n b "])"},
  };
  for (const DocCase& c : cases) {
    SCOPED_TRACE(c.input);
    Lexed lexed = lex_text(c.input);
    EXPECT_EQ(lexed.error, "");
    EXPECT_EQ(lexed.dump, c.dump);
  }

  // Lexes to `x`, `#`, the bracket group and `y`, so the attribute made from the comment sits at
  // indices 1 and 2.
  SourceHost host("x\n  /// d\ny");
  syntax::Result<TokenStream> result = lex(host);
  ASSERT_TRUE(result.ok());
  const TokenTree& hash = (*result)[1];
  const TokenTree& group = (*result)[2];
  // An outer doc comment's `#` is followed by a group, not a punct, so it stands alone. In the
  // inner form a `!` comes between them.
  EXPECT_FALSE(hash.joint());
  EXPECT_EQ(host.text_of(hash.span()), "/// d");
  EXPECT_EQ(host.location(hash.span()).column, 3u);
  // The tokens made up for the attribute have no source text of their own, so they all point at
  // the whole comment.
  for (const TokenTree& t : group.stream()) EXPECT_EQ(t.span(), hash.span());
  // Index 1 is the `=` between `doc` and the string literal.
  EXPECT_FALSE(group.stream()[1].joint());
}

struct ErrorCase {
  const char* input;
  const char* error;
};

// Positions are part of the expectation and differ by kind of error. An unterminated literal is
// reported where it opens, a bad digit or escape character at that character: `0b102` fails at
// column 5, on the `2`. Columns count characters here too, so `é €` fails at column 3.
TEST(Lexer, Errors) {
  // In the first case the open string swallows the closing brace, so the `{` is unclosed as well,
  // yet the string's error is the one reported.
  const ErrorCase cases[] = {
      {"fn f() {\n    let s = \"x;\n}", "2:13 unterminated double quote string"},
      {"b\"abc", "1:1 unterminated double quote byte string"},
      {"c\"x", "1:1 unterminated C string"},
      {"b'x", "1:1 unterminated byte constant"},
      {"'\\u{1F600}", "1:1 unterminated character literal"},
      {"r##\"a\"#", "1:1 unterminated raw string"},
      {"cr#x", "1:1 found invalid character; only `#` is allowed in raw string delimitation: x"},
      {"x /* a /* b */", "1:3 unterminated block comment"},
      {"/** a", "1:1 unterminated block doc-comment"},
      {"a)", "1:2 unexpected closing delimiter: `)`"},
      {"{\n (]", "2:3 mismatched closing delimiter: `]`, expected `)` for the `(` at 2:2"},
      {"{ (", "1:3 unclosed delimiter: `(`"},
      {"é €", "1:3 unknown start of token: \\u{20ac}"},
      {"ab\\", "1:3 unknown start of token: \\"},
      {"a \x01", "1:3 unknown start of token: \\u{1}"},
      {"a \xff", "1:3 source text is not valid UTF-8"},
      {"'ab'", "1:1 character literal may only contain one codepoint"},
      {"''", "1:2 empty character literal"},
      {"'''", "1:2 character constant must be escaped: `'`"},
      {"'\t'", "1:2 character constant must be escaped: `\\t`"},
      {"b'\n'", "1:3 byte constant must be escaped: `\\n`"},
      {"'\r'", "1:2 character constant must be escaped: `\\r`"},
      {"'1a", "1:1 lifetimes cannot start with a number"},
      {"0b102", "1:5 invalid digit for a base 2 literal"},
      {"0o8", "1:3 invalid digit for a base 8 literal"},
      {"0x", "1:1 no valid digits found for number"},
      {"0b_", "1:1 no valid digits found for number"},
      {"1e+", "1:1 expected at least one digit in exponent"},
      {"1.0e", "1:1 expected at least one digit in exponent"},
      {"0x1.5", "1:1 hexadecimal float literal is not supported"},
      {"0b1.0", "1:1 binary float literal is not supported"},
      {"'\\x80'", "1:2 out of range hex escape"},
      {"'\\q'", "1:3 unknown character escape: `q`"},
      {"b\"\\q\"", "1:4 unknown byte escape: `q`"},
      {"\"x\"_", "1:4 underscore literal suffix is not allowed"},
      {"\"\\u{D800}\"", "1:2 invalid unicode character escape"},
      {"\"\\u{110000}\"", "1:2 invalid unicode character escape"},
      {"\"\\u{}\"", "1:2 empty unicode escape"},
      {"\"\\u{12\"", "1:2 unterminated unicode escape"},
      {"\"\\x4\"", "1:2 numeric character escape is too short"},
      {"\"\\u12\"", "1:2 incorrect unicode escape sequence"},
      {"\"\\u{0000000}\"", "1:2 overlong unicode escape"},
      {"\"\\u{_1}\"", "1:5 invalid start of unicode escape: `_`"},
      {"\"\\xZZ\"", "1:4 invalid character in numeric character escape: `Z`"},
      {"\"\\u{12G}\"", "1:7 invalid character in unicode escape: `G`"},
      {"b\"é\"", "1:3 non-ASCII character in byte string literal"},
      {"br\"é\"", "1:4 non-ASCII character in raw byte string literal"},
      {"b'é'", "1:3 non-ASCII character in byte literal"},
      {"b\"\\u{41}\"", "1:3 unicode escape in byte string"},
      {"c\"\\0\"", "1:3 null characters in C string literals are not supported"},
      {"c\"a\\x00\"", "1:4 null characters in C string literals are not supported"},
      {"\"a\rb\"", "1:3 bare CR not allowed in string, use `\\r` instead"},
      {"r\"a\rb\"", "1:4 bare CR not allowed in raw string"},
      {"/// a\rb", "1:6 bare CR not allowed in doc-comment"},
      {"/** a\rb */", "1:6 bare CR not allowed in block doc-comment"},
      {"r#_", "1:1 `_` cannot be a raw identifier"},
      {"r#self", "1:1 `self` cannot be a raw identifier"},
      {"'r#crate", "1:1 `crate` cannot be a raw lifetime"},
      {"foo'a'", "1:1 prefix `foo` is unknown"},
      {"c'x'", "1:1 prefix `c` is unknown"},
      {"b#x", "1:1 prefix `b` is unknown"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.input);
    // Input that lexes by mistake gives an empty error and so fails this comparison too.
    EXPECT_EQ(lex_text(c.input).error, c.error);
  }
}

TEST(Lexer, NestingLimit) {
  // nested(2) is `((x))`: `depth` counts the groups around the identifier.
  auto nested = [](size_t depth) {
    return std::string(depth, '(') + "x" + std::string(depth, ')');
  };
  const size_t limit = compiler::kMaxGroupDepth;
  const std::string refusal = "1:" + std::to_string(limit + 1) + " delimiters nested more than " +
                              std::to_string(limit) + " levels deep";
  // Both sides of the boundary are tested: exactly `limit` levels are accepted, one more is
  // refused.
  EXPECT_EQ(lex_text(nested(limit)).error, "");
  EXPECT_EQ(lex_text(nested(limit + 1)).error, refusal);
  // Far deeper input is refused the same way, without deep recursion.
  EXPECT_EQ(lex_text(std::string(1000000, '[')).error, refusal);
}

}  // namespace
}  // namespace quorel::hosts::source
