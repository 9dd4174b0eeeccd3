/*
 * Runs the direct writer and the reference encoder on the same trees and requires equal bytes.
 * Whole expansions go through wire_writer_disagrees, which first sends args and item across the
 * wire so that their trees have origins. Hand-built streams skip the expansion: expect_same_bytes
 * gives them to write_tokens and encode_output directly. The inputs are fixtures from disk, short
 * lexed items, and mixtures of call-site, input and reused trees.
 */
#include "hosts/compiler/wire_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_encode_test_util.h"
#include "hosts/compiler/wire_listing_test_util.h"
#include "hosts/compiler/wire_writer_check_test_util.h"
#include "hosts/source/expand_source.h"
#include "hosts/source/lexer.h"
#include "hosts/source/source_host.h"

namespace quorel::hosts::compiler {
namespace {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenStreamBuilder;
using tokens::TokenTree;

// Every `#[quorel]` item of `text`, compared both ways; the failures, one
// a line.
std::string disagreements(const std::string& text, const std::string& name) {
  // The comparison rides on the callback that expand_source calls with args and item. It does its
  // own two expansions on separate hosts, so the expansion returned to expand_source is the
  // ordinary one, whatever the comparison found.
  std::string failures;
  source::SourceHost host(text);
  syntax::Result<source::SourceExpansion> expanded = source::expand_source(
      host, [&](const TokenStream& args, const TokenStream& item, tokens::Host& h) {
        if (std::optional<std::string> why = wire_writer_disagrees(args, item)) {
          failures += name + ": " + *why + "\n";
        }
        return expand_attribute(args, item, h);
      });
  return failures;
}

TEST(WireWriterTest, WritesWhatEncodingThePrintedExpansionGivesForEveryFixture) {
  namespace fs = std::filesystem;
  // Counts the files that get compared, not the attribute items in them. The lower bound at the
  // end keeps the test from passing when the directories yield next to nothing.
  int items = 0;
  std::string failures;
  for (const char* dir : {"examples", "tests"}) {
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(fs::path(QUOREL_SOURCE_DIR) / dir)) {
      if (entry.path().extension() != ".rs") continue;
      std::ifstream file(entry.path());
      std::stringstream text;
      text << file.rdbuf();
      // A file that never mentions the name is skipped before it is counted.
      if (text.str().find("quorel") == std::string::npos) continue;
      ++items;
      failures += disagreements(text.str(), entry.path().string());
    }
  }
  EXPECT_GT(items, 20);
  EXPECT_EQ(failures, "");
}

// Lexed tokens view their host's text: the hosts live as long as the tests.
TokenStream lexed(const std::string& text) {
  // Growing the vector moves the pointers but not the hosts they own, so views into an earlier
  // host's text stay valid when later calls add more.
  static std::vector<std::unique_ptr<source::SourceHost>> hosts;
  hosts.push_back(std::make_unique<source::SourceHost>(text));
  syntax::Result<TokenStream> stream = source::lex(*hosts.back());
  EXPECT_TRUE(stream.ok()) << text;
  return stream ? *stream : TokenStream();
}

// The writer against encode_output, for an expansion: the listing of what
// both wrote.
std::string expansion_listing(const std::string& item, const std::string& args = "") {
  // The streamed message is evaluated only when the expectation fails, so `*why` is read only when
  // it holds a value.
  std::vector<uint8_t> expected, written;
  std::optional<std::string> why =
      wire_writer_disagrees(lexed(args), lexed(item), &expected, &written);
  EXPECT_FALSE(why) << *why << "\nencoded: " << wire_listing(expected)
                    << "\nwritten: " << wire_listing(written);
  return wire_listing(written);
}

TEST(WireWriterTest, GroupsOfTheInputGoBackWholeInsideChangedOnes) {
  // The body is rewritten; the tuple inside it, and the parentheses nested
  // in that, are the input's own.
  const std::string listing = expansion_listing(
      "impl T for S { async fn f(&self) -> u8 { let x = (1, (2, [3])); self.g(x) } }");
  // Proves that the body was rewritten. Had it stayed the input's own, the inner tokens could be
  // missing below merely because the whole body was reused.
  EXPECT_NE(listing.find(" __self@"), std::string::npos) << listing;
  // The tuple: one Reuse entry, nothing of its content written.
  for (const char* inner : {" 1@", " 2@", " 3@", "G2@"}) {
    EXPECT_EQ(listing.find(inner), std::string::npos) << inner << " in " << listing;
  }
}

// The returned listings are ignored here: the check is the expectation inside expansion_listing,
// which compares the bytes of each call.
TEST(WireWriterTest, ChangedGroupsInsideGroupsThatLookUnchangedAreWrittenOut) {
  // `self` inside the inner parentheses is renamed, so every group around it
  // changes though all its other trees are the input's own.
  expansion_listing("impl T for S { async fn f(&self) { g(((self.a), 2)); } }");
  // An item that is refused: the error goes through the same writer.
  expansion_listing("struct S { a: (u8, [u8; 2]) }");
  expansion_listing("trait T { async fn f(&self); }", "?Sendd");
  // Empty groups, new and of the input.
  expansion_listing("trait T { async fn f() -> () {} async fn g(&self, _: ()) {} }");
}

// write_tokens against encode_output for a stream of tokens.
void expect_same_bytes(const TokenStream& stream) {
  // Both sides start from empty buffers, so no status byte comes before the stream. The listings
  // are compared first to give a readable failure; the byte comparison after them is the one that
  // decides. The temporary writer is destroyed at the end of its statement, before the buffer is
  // read.
  std::vector<uint8_t> expected;
  encode_output(stream, expected);
  WireBuffer written;
  WireExpansionWriter(written).write_tokens(stream);
  std::vector<uint8_t> got(written.data(), written.data() + written.size());
  EXPECT_EQ(wire_listing(got), wire_listing(expected));
  EXPECT_EQ(got, expected);
}

// Text lexed at the call site, without origins: generated tokens.
TokenStream generated(const std::string& text) {
  TokenStream stream = lexed(text);
  // A member function can call itself by name, which a plain lambda cannot. Groups are rebuilt
  // from converted children, so the call-site span reaches every nesting level and not just the
  // outermost trees.
  struct {
    TokenTree at_call_site(const TokenTree& t) {
      if (!t.is_group()) return t.with_span(Span::call_site());
      TokenStreamBuilder inner;
      for (const TokenTree& c : t.stream()) inner.push(at_call_site(c));
      return TokenTree::group(t.delimiter(), inner.finish(), Span::call_site());
    }
  } make;
  TokenStreamBuilder out;
  for (const TokenTree& t : stream) out.push(make.at_call_site(t));
  return out.finish();
}

// A new call-site group of the parts.
TokenStream call_site_group(Delimiter delimiter, const std::vector<TokenStream>& parts) {
  // The parts are spliced in as direct children and keep their own spans, so a call-site group can
  // hold trees that are not from the call site.
  TokenStreamBuilder inner;
  for (const TokenStream& part : parts) inner.append(part);
  return TokenStream({TokenTree::group(delimiter, inner.finish(), Span::call_site())});
}

TEST(WireWriterTest, RunsOfCallSiteTreesComeOutAsEncodingMakesThem) {
  // Two trees that interrupt a run of call-site trees: `user` has only an input span, while
  // `reused` also has an origin.
  const TokenTree user = TokenTree::ident("user", Span::input(3));
  TokenTree reused = TokenTree::ident("x", Span::input(4));
  reused.set_origin(7);
  const TokenTree joint_colon = TokenTree::punct(':', Spacing::Joint, Span::call_site());
  const TokenTree quote = TokenTree::punct('\'', Spacing::Joint, Span::call_site());
  struct Case {
    const char* name;
    std::vector<TokenStream> parts;
  };
  // Parts without these two join into runs. "short runs and singles", for example, gives runs of
  // one, two and one trees: `a`, then `b c`, then `()`, each followed by an interrupting tree.
  // Other cases put the interruption inside nested groups, or end a run on a joint mark with no
  // mark after it.
  const std::vector<Case> cases = {
      {"one run",
       {generated("fn f < 'a > ( x : & 'a u8 ) -> :: core :: pin :: Pin < Box < () >>")}},
      {"short runs and singles",
       {generated("a"), TokenStream({user}), generated("b c"), TokenStream({reused}),
        generated("()"), TokenStream({user})}},
      {"empty groups",
       {generated("() [] {}"), TokenStream({user}), generated("{} x"), TokenStream({user}),
        generated("[]")}},
      {"broken inside a group",
       {generated("a b"),
        call_site_group(Delimiter::Parenthesis,
                        {generated("c d"), TokenStream({user}), generated("e")}),
        generated("f g")}},
      {"broken deeper inside",
       {generated("a"),
        call_site_group(Delimiter::Brace, {generated("b c d"),
                                           call_site_group(Delimiter::Bracket,
                                                           {generated("x"), TokenStream({reused})}),
                                           generated("e f g")}),
        generated("h")}},
      {"joint marks without partner",
       {generated("a b c"), TokenStream({joint_colon, joint_colon}), TokenStream({user}),
        generated("a"), TokenStream({quote}), TokenStream({reused}), generated("x y z"),
        TokenStream({quote}), generated("(a b c)")}},
      {"a mark at the end of a group",
       {call_site_group(Delimiter::Parenthesis,
                        {generated("a b c ::"), TokenStream({joint_colon})}),
        generated("x y"), call_site_group(Delimiter::Bracket, {TokenStream({quote})})}},
      {"text again",
       {generated("#[allow(x, y)]"), TokenStream({user}),
        generated("#[allow(x, y)] Box::pin(async move { __ret })"), TokenStream({user}),
        generated("Box::pin(async move { __ret })")}},
      {"not for runs",
       {generated("a / b r#type c"),
        TokenStream({TokenTree::literal("-1", Span::call_site()),
                     TokenTree::punct('$', Spacing::Alone, Span::call_site()),
                     TokenTree::ident("$crate", Span::call_site())}),
        generated("d e")}},
  };
  // Appending removes the borders between parts, so a run can cross them: `a b c` and the two
  // joint colons become five neighbouring call-site trees.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenStreamBuilder out;
    for (const TokenStream& part : c.parts) out.append(part);
    expect_same_bytes(out.finish());
  }
}

TEST(WireWriterTest, DeepCallSiteGroupsAreJudgedAfreshPastTheRunDepth) {
  for (int depth : {31, 32, 33, 40, 70}) {
    SCOPED_TRACE(depth);
    std::string text = "a b";
    // Opens groups with i rising and closes them with i falling, so that the delimiters match.
    // Depth 2 gives `a b ( y z [ x ] w ) v`, with tokens on both sides of each nested group.
    for (int i = 0; i < depth; ++i) text += i % 2 ? " [ x" : " ( y z";
    for (int i = depth; i-- > 0;) text += i % 2 ? " ] w" : " ) v";
    expect_same_bytes(generated(text));
    // The same text with one input-span identifier at the outermost level: that level is now
    // mixed, while every nested group still consists of call-site trees alone.
    TokenStreamBuilder broken;
    broken.append(generated(text));
    broken.push(TokenTree::ident("user", Span::input(0)));
    expect_same_bytes(broken.finish());
  }
}

}  // namespace
}  // namespace quorel::hosts::compiler
