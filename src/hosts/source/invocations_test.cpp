#include "hosts/source/invocations.h"

#include <gtest/gtest.h>

#include "hosts/source/lexer.h"
#include "syntax/dump.h"

namespace quorel::hosts::source {
namespace {

struct Case {
  const char* source;
  // Per invocation: `ARGS | ITEM | REPLACED TEXT`, joined by newlines.
  const char* found;
};

TEST(Invocations, Find) {
  const Case cases[] = {
      {"#[quorel] trait T { fn f(); } fn g() {}",
       " | trait T {fn f () ;} | #[quorel] trait T { fn f(); }"},
      {"/// d\n#[derive(X)]\n#[quorel(?Send)]\n#[other]\nimpl T for S {} const C: u8 = 1;",
       "? Send | # [doc = \" d\"] # [derive (X)] # [other] impl T for S {} | "
       "/// d\n#[derive(X)]\n#[quorel(?Send)]\n#[other]\nimpl T for S {}"},
      {"mod m { fn g() { #[quorel::quorel] trait U; } }",
       " | trait U ; | #[quorel::quorel] trait U;"},
      {"#[quorel::quorel(x)] struct S(u8); #[quorel]",
       "x | struct S (u8) ; | #[quorel::quorel(x)] struct S(u8);\n |  | #[quorel]"},
      // The item of an invocation is not searched; the next item is.
      {"#[quorel] impl A { #[quorel] fn x() {} } #[quorel] trait B {}",
       " | impl A {# [quorel] fn x () {}} | #[quorel] impl A { #[quorel] fn x() {} }\n"
       " | trait B {} | #[quorel] trait B {}"},
      // Not invocations: other paths and forms, inner attributes, macro bodies.
      {"#[quorel = 1] trait A {} #![quorel] #[quorelx] trait B {} #[a::quorel] trait C {} "
       "#[quorel : : quorel] trait D {} #[quorel[x]] trait E {} #[r#quorel] trait F {}",
       ""},
      {"m! { #[quorel] trait D {} } macro_rules! m { () => { #[quorel] trait E {} } }", ""},
      // The parser knows where an item ends: braces in its header do not end it.
      {"#[quorel] impl A<{ N }> for B { } fn f() {}",
       " | impl A < {N} > for B {} | #[quorel] impl A<{ N }> for B { }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SourceHost host(c.source);
    syntax::Result<tokens::TokenStream> file = lex(host);
    ASSERT_TRUE(file.ok());
    std::string found;
    for (const Invocation& inv : find_invocations(*file)) {
      if (!found.empty()) found += '\n';
      size_t begin = host.location(inv.first).begin;
      size_t end = host.location(inv.last).end;
      found += syntax::dump_tokens(inv.args) + " | " + syntax::dump_tokens(inv.item) + " | " +
               std::string(host.text().substr(begin, end - begin));
    }
    EXPECT_EQ(found, c.found);
  }
}

// Without the parser (a file it does not read), attribute arguments are
// still not searched: an invocation inside one would overlap the item the
// attribute belongs to.
TEST(Invocations, TokenScanSkipsAttributeArguments) {
  SourceHost host("#[a(#[quorel] trait X {})] #[quorel] trait Y {} @");
  syntax::Result<tokens::TokenStream> file = lex(host);
  ASSERT_TRUE(file.ok());
  std::vector<Invocation> found = scan_invocations(*file);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(syntax::dump_tokens(found[0].item), "# [a (# [quorel] trait X {})] trait Y {}");
}

}  // namespace
}  // namespace quorel::hosts::source
