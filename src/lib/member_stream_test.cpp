// The expansion reads, rewrites and prints an item one member at a time.
// Each case is checked against the item read, rewritten and printed whole,
// byte for byte in the wire format (origins and spans included), through
// both writers, with the tokens as the compiler hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "args/args.h"
#include "expand/expand_test_util.h"
#include "hosts/compiler/wire_listing_test_util.h"
#include "hosts/compiler/wire_writer_check_test_util.h"
#include "hosts/source/lexer.h"
#include "hosts/source/source_host.h"
#include "lib/compile_error.h"
#include "parse/item_test_util.h"
#include "syntax/dump.h"
#include "syntax/printer.h"

namespace quorel {
namespace {

using tokens::TokenStream;

// Lexed tokens view their host's text: the hosts live as long as the tests.
TokenStream lexed(const std::string& text) {
  static std::vector<std::unique_ptr<hosts::source::SourceHost>> hosts;
  hosts.push_back(std::make_unique<hosts::source::SourceHost>(text));
  syntax::Result<TokenStream> stream = hosts::source::lex(*hosts.back());
  EXPECT_TRUE(stream.ok()) << text;
  return stream ? *stream : TokenStream();
}

// The item read whole, every member rewritten, and the tree printed once.
TokenStream whole_tree_expansion(const TokenStream& args, const TokenStream& input,
                                 tokens::Host& host) {
  syntax::Result<args::Args> parsed_args = args::parse_args(args);
  if (!parsed_args) return compile_error_tokens(parsed_args.error(), host);
  syntax::Result<parse::Item> item = parse::read_item(input);
  if (!item) return compile_error_tokens(item.error(), host);
  expand::expand(*item, *parsed_args, host);
  return syntax::print(*item->node);
}

struct Streamed {
  // Own the texts the input and the output view.
  std::unique_ptr<tokens::PlainHost> host = std::make_unique<tokens::PlainHost>();
  std::vector<uint8_t> wire;
  std::unique_ptr<hosts::compiler::DecodedInput> decoded;
  std::string listing;  // of the wire writer's bytes
  bool refused = false;
  TokenStream input;  // as decoded, with origins
  TokenStream output;
};

// Expands `item` member by member and checks it against the whole tree.
Streamed streamed(const std::string& item, const std::string& args = "") {
  Streamed out;
  out.wire = hosts::compiler::wire_input(lexed(args), lexed(item));
  syntax::Result<hosts::compiler::DecodedInput> read = hosts::compiler::decode_input(
      std::string_view(reinterpret_cast<const char*>(out.wire.data()), out.wire.size()));
  EXPECT_TRUE(read.ok()) << item;
  if (!read) return out;
  out.decoded = std::make_unique<hosts::compiler::DecodedInput>(std::move(*read));
  const hosts::compiler::DecodedInput* decoded = out.decoded.get();
  tokens::PlainHost& host = *out.host;
  Expansion expansion = expand_attribute(decoded->args(), decoded->item(), host);
  std::vector<uint8_t> got, want;
  hosts::compiler::encode_output(expansion.tokens, got);
  hosts::compiler::encode_output(whole_tree_expansion(decoded->args(), decoded->item(), host),
                                 want);
  EXPECT_EQ(hosts::compiler::wire_listing(got), hosts::compiler::wire_listing(want)) << item;
  // The direct writer, which truncates what earlier members wrote.
  std::vector<uint8_t> written;
  std::optional<std::string> why =
      hosts::compiler::wire_writer_disagrees(lexed(args), lexed(item), nullptr, &written);
  EXPECT_FALSE(why) << item << ": " << why.value_or("");
  out.listing = hosts::compiler::wire_listing(written);
  out.refused = expansion.error.has_value();
  out.input = decoded->item();
  out.output = expansion.tokens;
  return out;
}

TEST(MemberStreamTest, AnErrorInALaterMemberIsTheWholeOutput) {
  struct Case {
    const char* item;
    const char* message;
  };
  const Case cases[] = {
      {"trait T { async fn a(&self) {} async fn b(&self); fn c(&self) -> ; }", "expected"},
      {"impl T for S { async fn a(&self) -> u8 { 1 } async fn b(&self) {} struct X; }",
       "expected `fn`, `const`, `type` or a macro invocation"},
      // The look for `impl Trait` types stops at the error; the error is
      // still found, in its place, by the reading itself.
      {"impl T for S { type X = impl Sized; async fn f(&self) {} fn g(&self) -> ; }", "expected"},
      // An inherent impl is refused only when its members read.
      {"impl S { async fn f(&self) {} fn g(&self) -> ; }", "expected"},
      {"impl S { async fn f(&self) {} }", "expected a trait impl"},
      {"impl T for S { async fn f(&self) {} } struct X;", "unexpected token"},
      {"trait A = B; fn f() {}", "unexpected token"},
  };
  for (const Case& c : cases) {
    Streamed out = streamed(c.item);
    EXPECT_TRUE(out.refused) << c.item;
    EXPECT_NE(out.listing.find(c.message), std::string::npos) << c.item << "\n" << out.listing;
    // Nothing of the members rewritten before the error.
    EXPECT_EQ(out.listing.find("quorel"), std::string::npos) << c.item << "\n" << out.listing;
  }
}

TEST(MemberStreamTest, ImplTraitTypesAreKnownWhereverTheyAreDeclared) {
  const std::string method = "async fn f(&self) -> Self::Out { 1 }";
  const std::string alias = "type Out = impl Sized;";
  Streamed after = streamed("impl T for S { " + method + " " + alias + " }");
  Streamed before = streamed("impl T for S { " + alias + " " + method + " }");
  ASSERT_FALSE(after.refused || before.refused);
  // The method comes out the same either way: the alias, printed first or
  // last, is all that differs.
  auto without = [](const std::string& alias, const TokenStream& out) {
    const std::string alias_text = syntax::dump_tokens(lexed(alias));
    std::string text = syntax::dump_tokens(out);
    size_t at = text.find(alias_text);
    EXPECT_NE(at, std::string::npos) << text;
    if (at != std::string::npos) text.erase(at, alias_text.size());
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  EXPECT_EQ(without(alias, after.output), without(alias, before.output));
  const std::string concrete = "type Out = u8;";
  Streamed plain = streamed("impl T for S { " + method + " " + concrete + " }");
  EXPECT_NE(without(concrete, plain.output), without(alias, after.output));
}

TEST(MemberStreamTest, AnItemWithNothingToRewriteGoesBackAsItsInput) {
  for (const char* item : {"impl T for S { #![allow(unused)] fn f(&self) -> u8 { 1 } const C: u8 "
                           "= 2; type A = u8; m!(); }",
                           "trait T { fn f(&self); }", "trait T {}", "impl T for S {}"}) {
    Streamed out = streamed(item);
    ASSERT_FALSE(out.refused) << item;
    ASSERT_EQ(out.output.size(), out.input.size()) << item;
    const tokens::TokenTree& list = out.output[out.output.size() - 1];
    EXPECT_NE(list.origin(), tokens::kNoOrigin) << item;
    EXPECT_EQ(list.origin(), out.input[out.input.size() - 1].origin()) << item;
  }
}

TEST(MemberStreamTest, MembersAroundRewrittenOnesPrintAsTheWholeTreeDoes) {
  const char* const items[] = {
      "trait T { #![allow(unused)] #![doc = \"x\"] async fn f(&self); const C: u8; }",
      "impl<'a, T: Clone> Tr<'a> for S<T> where T: Send { #![allow(unused)] "
      "async fn f(&'a self, x: &T) -> T { x.clone() } fn g(&self) {} }",
      // Default bodies, which see the supertraits and the trait's generics.
      "pub trait T<'a>: Sync { async fn f(&self, x: &'a u8) -> u8 { self.g().await + *x } "
      "async fn g(&self) -> u8; fn h(&self) {} }",
      "#[doc = \"d\"] unsafe impl T for S { type X = impl Sized; async fn f(self) -> Self::X {} }",
      "trait A<T> = B<T> where T: Send;",
  };
  for (const char* item : items) EXPECT_FALSE(streamed(item).refused) << item;
  EXPECT_FALSE(streamed(items[2], "?Send").refused);
}

TEST(MemberStreamTest, ManyMembersReuseTheTreeAfterEachRewind) {
  // Enough members, of growing size, that the tree's arena takes new blocks
  // while members come and go.
  std::string impl = "impl T for S { ";
  std::string trait = "trait T { ";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    std::string body = "{ let mut v = 0;";
    for (int k = 0; k < i % 40; ++k) body += " v += self.g(" + std::to_string(k) + ").await;";
    body += " v }";
    impl += "async fn f" + n + "(&self, x: &[u8]) -> u32 " + body + " fn s" + n + "() {} ";
    trait += "async fn f" + n + "(&self, x: &[u8]) -> u32 " + (i % 2 ? body : ";") + " ";
  }
  EXPECT_FALSE(streamed(impl + "}").refused);
  EXPECT_FALSE(streamed(trait + "}").refused);
}

}  // namespace
}  // namespace quorel
