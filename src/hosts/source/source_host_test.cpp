#include "hosts/source/source_host.h"

#include <gtest/gtest.h>

#include "hosts/source/lexer.h"

namespace quorel::hosts::source {
namespace {

using tokens::Span;

TEST(SourceHost, JoinCallSiteAndHygiene) {
  SourceHost host("#[quorel]\nfn  f() {}");
  syntax::Result<tokens::TokenStream> file = lex(host);
  ASSERT_TRUE(file.ok());
  const tokens::TokenStream& s = *file;  // # [quorel] fn f () {}

  // Before any call site is set it is the start of the text.
  EXPECT_EQ(host.location(Span::call_site()).begin, 0u);

  std::optional<Span> attribute = host.join(s[0].span(), s[1].span());
  ASSERT_TRUE(attribute);
  EXPECT_EQ(host.text_of(*attribute), "#[quorel]");
  host.set_call_site(*attribute);
  EXPECT_EQ(host.text_of(Span::call_site()), "#[quorel]");
  EXPECT_EQ(host.text_of(Span::mixed_site()), "#[quorel]");

  // Either order covers both; the hygiene is the first one's.
  std::optional<Span> joined = host.join(s[5].span(), s[2].span());
  ASSERT_TRUE(joined);
  EXPECT_EQ(host.text_of(*joined), "fn  f() {}");
  const Location& at = host.location(*joined);
  EXPECT_EQ(at.line, 2u);
  EXPECT_EQ(at.column, 1u);
  EXPECT_EQ(joined->hygiene, s[5].span().hygiene);

  std::optional<Span> from_call_site = host.join(Span::call_site(), s[2].span());
  ASSERT_TRUE(from_call_site);
  EXPECT_EQ(host.text_of(*from_call_site), "#[quorel]\nfn");
  EXPECT_EQ(host.hygiene(*from_call_site), Hygiene::CallSite);

  EXPECT_EQ(SourceHost::hygiene_name(host.hygiene(s[2].span())), "user");
  EXPECT_EQ(SourceHost::hygiene_name(host.hygiene(Span::call_site())), "call-site");
  EXPECT_EQ(SourceHost::hygiene_name(host.hygiene(Span::mixed_site())), "mixed-site");
  // An input location with call-site hygiene, as located_at makes them.
  EXPECT_EQ(host.hygiene(Span::call_site().located_at(s[2].span())), Hygiene::CallSite);
}

}  // namespace
}  // namespace quorel::hosts::source
