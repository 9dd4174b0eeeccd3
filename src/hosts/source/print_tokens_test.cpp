/*
 * Pins down the text that token trees print to and checks that lexing this text gives the same
 * trees again. Source strings pass through the lexer and the printer, then are compared with an
 * exact string or lexed a second time for a comparison of flattened shapes. Trees built by hand
 * cover what source text does not yield, such as invisible groups.
 */
#include "hosts/source/print_tokens.h"

#include <gtest/gtest.h>

#include "hosts/source/lexer.h"
#include "hosts/source/token_shape_test_util.h"
#include "syntax/dump.h"

namespace quorel::hosts::source {
namespace {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::TokenStream;
using tokens::TokenTree;

// A failed lexing is recorded as a test failure and gives an empty stream, so callers can go on
// without checking.
TokenStream lex_ok(const std::string& text, SourceHost& host) {
  syntax::Result<TokenStream> result = lex(host);
  EXPECT_TRUE(result.ok()) << text << ": " << (result ? "" : result.error().message);
  return result ? *result : TokenStream();
}

TEST(PrintTokens, Layout) {
  SourceHost host("fn f<'a>(x: &'a u8) -> Vec<u8> { x += 1; a::b!{} r#try; }\n/// doc\nstruct S;");
  EXPECT_EQ(print_tokens(lex_ok(std::string(host.text()), host)),
            "fn f < 'a > (x : & 'a u8) -> Vec < u8 > { x += 1 ; a :: b ! {} r#try ; } "
            "# [doc = \" doc\"] struct S ;");
}

TEST(PrintTokens, RoundTrip) {
  const char* sources[] = {
      "impl<T: ?Sized + Send> Trait for Box<T> where T: 'static { async fn f(&self) -> u8 { 0 } }",
      "x.0.1 1. 1..=2 a..b 1.0f32 'l: loop { break 'l; } match x { A | B => {} _ => () }",
      "b'x' br#\"q\"# c\"c\" \"s\"suf '\\n' a<<=b>>=c !== ||| &&& #![inner] #[outer] $x:tt",
      "/** block */ //! inner\n fn g() { let _ = |x| x ?; }",
      "a / / b /= c * / d",
      "\n#!/bin/sh x",  // printed at the start, `#!` must not become a shebang
  };
  for (const char* text : sources) {
    SCOPED_TRACE(text);
    SourceHost first(text);
    std::string before;
    flatten(lex_ok(text, first), before);
    std::string printed = print_tokens(lex_ok(text, first));
    SourceHost second(printed);
    std::string after;
    flatten(lex_ok(printed, second), after);
    EXPECT_EQ(before, after) << printed;
  }
}

TEST(PrintTokens, GeneratedTokens) {
  tokens::Span s = tokens::Span::call_site();
  // Invisible groups print bare; a joint slash never starts a comment.
  TokenStream inner({TokenTree::ident("a", s), TokenTree::punct('/', Spacing::Joint, s),
                     TokenTree::punct('/', Spacing::Joint, s),
                     TokenTree::punct('*', Spacing::Alone, s)});
  TokenStream outer({TokenTree::punct('\'', Spacing::Joint, s),
                     TokenTree::group(Delimiter::None, TokenStream({TokenTree::ident("x", s)}), s),
                     TokenTree::group(Delimiter::None, inner, s),
                     TokenTree::group(Delimiter::Brace, TokenStream(), s)});
  EXPECT_EQ(print_tokens(outer), "'x a / / * {}");

  // Depth costs no recursion.
  TokenStream deep({TokenTree::ident("x", s)});
  for (int i = 0; i < 10000; ++i)
    deep = TokenStream({TokenTree::group(Delimiter::Bracket, deep, s)});
  std::string printed = print_tokens(deep);
  // 10,000 opening brackets, `x` and 10,000 closing ones make 20,001 characters; `x` sits at index
  // 10,000, so five characters from 9,998 show it with two brackets on each side.
  EXPECT_EQ(printed.size(), 20001u);
  EXPECT_EQ(printed.substr(9998, 5), "[[x]]");
}

}  // namespace
}  // namespace quorel::hosts::source
