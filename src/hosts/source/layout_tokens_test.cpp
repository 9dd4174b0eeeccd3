#include "hosts/source/layout_tokens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hosts/source/expand_source.h"
#include "hosts/source/lexer.h"
#include "hosts/source/token_shape_test_util.h"
#include "lib/quorel.h"
#include "syntax/dump.h"

namespace quorel::hosts::source {
namespace {

using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

TokenStream lex_ok(SourceHost& host) {
  syntax::Result<TokenStream> result = lex(host);
  EXPECT_TRUE(result.ok()) << host.text() << ": " << (result ? "" : result.error().message);
  return result ? *result : TokenStream();
}

// The same trees with every span at the call site, as generated code has.
TokenStream generated(const TokenStream& stream) {
  std::vector<TokenTree> trees;
  for (const TokenTree& t : stream) {
    trees.push_back(t.is_group()
                        ? TokenTree::group(t.delimiter(), generated(t.stream()), Span::call_site())
                        : t.with_span(Span::call_site()));
  }
  return TokenStream(std::move(trees));
}

// Lays `stream` out and lexes the text again: the trees must not change.
void expect_round_trip(const TokenStream& stream, const SourceHost& host) {
  std::string text;
  layout_tokens(stream, host, "  ", text);
  SourceHost again(text);
  std::string before, after;
  flatten(stream, before);
  flatten(lex_ok(again), after);
  EXPECT_EQ(before, after) << text;
}

TEST(LayoutTokens, ReLexingGivesTheSameTokens) {
  // Token pairs that whitespace keeps apart, as the file wrote them and as
  // generated tokens (which get spacing by rule, not from the file).
  const char* sources[] = {
      "x.0.1 x . 0 . 1 1. .max() 1 .0 1..2 1.0.max() 1 . e3 a..b ..=c",
      "r #x b 'x' b \"s\" & 'a < 'b mu #x # \"s\" 'l: loop { break 'l; } 'x' 'y'",
      "a / / b a /= c * / d !== a<<=b>>=c ||| &&& -> => :: : :",
      "#![inner] #[outer] $x:tt ::a::<b>() a::b! {} c![1] d!(2) !(e) dyn ::f",
      "match x { A => {} B => (), _ => { 1 } } if a {} else {} loop {} 'b: loop {}",
      "struct S { a: Vec<u8>, b: u8 } enum E { A, B(u8) } use a::{b, c};",
      "fn f<T>() -> u8 where T: A, { x; } impl X { fn a() {} fn b() {} }",
      "/** block */ //! inner\n fn g() { let _ = |x| x ?; f(#[a] x, |y| { y; }); }",
      "\n#!#[x] a",  // printed at the start, `#!` must not become a shebang
      // A line break after the dot would make `2.` one literal.
      "fn f() { count! { 1; 2.where } g(2.x, 3 .y); 4.f(2.(0)); }",
      "/// a\n//! b\n/** c */ /*! d */ /// \"e\" \\ f\n#[doc = \" g\"] x /**/ y /*** z */",
      "fn f<'a>(&'a self, x: &'a mut T, y: & 'b U) -> Pin<Box<dyn F<O = u8> + 'a>> where 'a: 'b + "
      ", {}",
  };
  for (const char* text : sources) {
    SCOPED_TRACE(text);
    SourceHost host(text);
    TokenStream stream = lex_ok(host);
    expect_round_trip(stream, host);
    expect_round_trip(generated(stream), host);
  }
}

// Puncts made alone but keeping the spans of adjacent source tokens: the
// spacing of the file must not glue them back.
TEST(LayoutTokens, SpacingNeverOverridesTokens) {
  SourceHost host("x&&y::z+=1 a-> b");
  std::vector<TokenTree> trees;
  for (const TokenTree& t : lex_ok(host)) {
    trees.push_back(t.is_punct() ? t.with_spacing(tokens::Spacing::Alone) : t);
  }
  std::string text;
  layout_tokens(TokenStream(std::move(trees)), host, "", text);
  EXPECT_EQ(text, "x& &y: :z+ =1 a- > b");
}

// Every file of the repository that uses the macro: the expansion of each
// item, laid out, lexes back to the tokens the compiler receives.
TEST(LayoutTokens, ExpansionsOfRealCodeReLexTheSame) {
  size_t items = 0;
  for (const char* dir : {"examples", "tests"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(QUOREL_SOURCE_DIR) + "/" + dir)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".rs") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("quorel") == std::string::npos) continue;
      SCOPED_TRACE(entry.path().string());
      SourceHost host(text.str());
      syntax::Result<SourceExpansion> expanded = expand_source(host, expand_attribute);
      if (!expanded) continue;  // a file that does not lex, on purpose
      for (const TokenStream& item : expanded->items) expect_round_trip(item, host);
      items += expanded->items.size();
    }
  }
  EXPECT_GT(items, 100u);
}

TEST(LayoutTokens, BlocksGetLinesAndIndentation) {
  SourceHost host(
      "#[a] impl X for Y { #[b] fn f(&self) -> u8 where Self: Sized, T: C<A, B> "
      "{ let x = S { a: 1, b: 2 }; call(async move { x; }); match x { A => 1, B => { 2 } } } "
      "fn g() {} }");
  std::string text;
  layout_tokens(lex_ok(host), host, "  ", text);
  EXPECT_EQ(text,
            "#[a]\n"
            "  impl X for Y {\n"
            "      #[b]\n"
            "      fn f(&self) -> u8\n"
            "      where\n"
            "          Self: Sized,\n"
            "          T: C<A, B>\n"
            "      {\n"
            "          let x = S { a: 1, b: 2 };\n"
            "          call(async move {\n"
            "              x;\n"
            "          });\n"
            "          match x {\n"
            "              A => 1,\n"
            "              B => { 2 }\n"
            "          }\n"
            "      }\n"
            "      fn g() {}\n"
            "  }");
}

}  // namespace
}  // namespace quorel::hosts::source
