#include "hosts/source/expand_source.h"

#include <gtest/gtest.h>

#include "hosts/source/lexer.h"
#include "syntax/dump.h"

namespace quorel::hosts::source {
namespace {

using tokens::Span;
using tokens::TokenStream;
using tokens::TokenStreamBuilder;

// Replaces each item by `expanded <item>`; refuses items with arguments, at
// the call site, the way the macro reports a misplaced attribute.
Expansion fake_expand(const TokenStream& args, const TokenStream& item, tokens::Host&) {
  TokenStreamBuilder out;
  out.push_ident("expanded", Span::mixed_site());
  out.append(item);
  Expansion expansion{out.finish(), std::nullopt};
  if (!args.empty()) {
    expansion.error = syntax::Error::at("arguments refused", Span::call_site());
  }
  return expansion;
}

// The printed item starts or ends with a token that would glue to its
// neighbour in the file: `mu///d` would become `mu#[doc..]`, a reserved prefix.
TEST(ExpandSource, KeepsTheExpansionApartFromItsNeighbours) {
  SourceHost host("type B = mu///d\n#[quorel] trait T {}mu;");
  syntax::Result<SourceExpansion> result = expand_source(host, fake_expand);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->text, "type B = mu expanded ///d\ntrait T {} mu;");
  SourceHost again(result->text);
  EXPECT_TRUE(lex(again).ok()) << result->text;
}

TEST(ExpandSource, ReplacesOnlyTheItems) {
  SourceHost host(
      "// keep   this\nfn  a() {}\n\nmod m {\n    /// d\n    #[quorel]   trait T {}  // tail\n}\n"
      "  #[quorel(no)] impl X for Y {}\n");
  syntax::Result<SourceExpansion> result = expand_source(host, fake_expand);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->text,
            "// keep   this\nfn  a() {}\n\nmod m {\n    expanded /// d\n    trait T {}  "
            "// tail\n}\n  expanded impl X for Y {}\n");
  ASSERT_EQ(result->errors.size(), 1u);
  EXPECT_EQ(result->errors[0].message, "arguments refused");
  EXPECT_EQ(result->errors[0].location.line, 8u);
  EXPECT_EQ(result->errors[0].location.column, 3u);
  ASSERT_EQ(result->items.size(), 2u);
  EXPECT_EQ(list_spans(result->items[1], host),
            "expanded 8:3 mixed-site\n"
            "impl 8:17 user\n"
            "X 8:22 user\n"
            "for 8:24 user\n"
            "Y 8:28 user\n"
            "{ 8:30 user\n"
            "} 8:31 user\n");
}

TEST(ExpandSource, LexingErrorsAreResults) {
  SourceHost host("fn f() {\n  \"open\n}");
  syntax::Result<SourceExpansion> result = expand_source(host, fake_expand);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "unterminated double quote string");
  EXPECT_EQ(host.location(result.error().first).line, 2u);
}

}  // namespace
}  // namespace quorel::hosts::source
