/*
 * Tests decode_input on hand-built buffers and encode_output on the trees that come out of it.
 * Input builds the buffers field by field, so a test can write valid and broken ones alike, and
 * sample() is the buffer several tests share, its trees numbered 0 to 9. The encoding tests
 * reshape decoded trees and compare wire_listing's text; the last one also reads the bytes back
 * with RoundTrip and compares tree by tree with expect_same_trees. Decoded streams are views and
 * tokens view their text, so each test keeps the decoded input and the source hosts alive while it
 * uses the trees.
 */
#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_encode_test_util.h"

#include "hosts/compiler/wire_listing_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/source/lexer.h"
#include "hosts/source/source_host.h"

namespace quorel::hosts::compiler {
namespace {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

// Writes input buffers the way the shim does.
struct Input {
  std::string bytes;

  // The span count is taken as given and never compared with the spans written later, which lets a
  // test refer to a span outside the table.
  explicit Input(uint32_t span_count) {
    u32(kWireMagic);
    u32(span_count);
  }
  // Every writer ends up here and returns the buffer itself, so calls chain in the order of the
  // bytes.
  Input& u8(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Input& u32(uint32_t v) {
    // Lowest byte first: 14 goes out as 0E 00 00 00.
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // A length in bytes, then the bytes with no terminator.
  Input& text(std::string_view t) {
    u32(static_cast<uint32_t>(t.size()));
    bytes += t;
    return *this;
  }
  // One span index here, where an output identifier has two numbers, location and hygiene.
  Input& ident(uint32_t span, std::string_view t, bool raw = false) {
    return u8(kWireIdent).u32(span).u8(raw).text(t);
  }
  Input& punct(uint32_t span, char c, bool joint) {
    return u8(kWirePunct).u32(span).u8(c).u8(joint);
  }
  Input& literal(uint32_t span, std::string_view t) { return u8(kWireLiteral).u32(span).text(t); }
  // Writes the header only. The next `count` trees written become the content, and nothing checks
  // that they are there, which the cases with wrong counts rely on.
  Input& group(uint8_t delimiter, uint32_t open, uint32_t close, uint32_t whole, uint32_t count) {
    return u8(kWireGroup).u8(delimiter).u32(open).u32(close).u32(whole).u32(count);
  }
};

// args `?Send`, item `pub r#T { fn f() -> }`: spans 0..13.
Input sample() {
  Input in(14);
  in.u32(2).punct(0, '?', false).ident(1, "Send");
  in.u32(3).ident(2, "pub").ident(3, "T", true);
  // The count of 5 takes in `fn`, `f`, `()`, `-` and `>`; the parentheses are one tree with no
  // content of their own. The group itself is the third and last tree of the item.
  in.group(1, 4, 5, 6, 5).ident(7, "fn").ident(8, "f").group(0, 9, 10, 11, 0);
  in.punct(12, '-', true).punct(13, '>', false);
  return in;
}

TEST(WireTest, DecodesTreesWithSpansAndOriginsInWritingOrder) {
  Input in = sample();
  syntax::Result<DecodedInput> decoded = decode_input(in.bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(decoded->span_count(), 14u);

  const TokenStream& args = decoded->args();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_TRUE(args[0].is_punct('?'));
  EXPECT_EQ(args[0].spacing(), Spacing::Alone);
  EXPECT_TRUE(args[1].is_ident("Send"));
  EXPECT_EQ(args[1].span(), Span::input(1));
  // Origins count from 0 across args and item together, so the item's first tree is number 2, not
  // 0.
  EXPECT_EQ(args[0].origin(), 0u);
  EXPECT_EQ(args[1].origin(), 1u);

  const TokenStream& item = decoded->item();
  ASSERT_EQ(item.size(), 3u);
  EXPECT_TRUE(item[1].raw());
  EXPECT_EQ(item[1].text(), "T");
  EXPECT_FALSE(item[1].is_ident("T"));  // raw identifiers never match plain text
  const TokenTree& body = item[2];
  ASSERT_TRUE(body.is_group(Delimiter::Brace));
  EXPECT_EQ(body.span_open(), Span::input(4));
  EXPECT_EQ(body.span_close(), Span::input(5));
  EXPECT_EQ(body.span(), Span::input(6));
  // `pub` is 2 and `T` is 3, so the group takes 4 before any of its content is numbered.
  EXPECT_EQ(body.origin(), 4u);
  ASSERT_EQ(body.stream().size(), 5u);
  // Numbering continues into the group: fn=5, f=6, ()=7, -=8, >=9.
  EXPECT_EQ(body.stream()[0].origin(), 5u);
  EXPECT_TRUE(body.stream()[2].is_group(Delimiter::Parenthesis));
  EXPECT_TRUE(body.stream()[2].stream().empty());
  EXPECT_EQ(body.stream()[3].spacing(), Spacing::Joint);
  EXPECT_EQ(body.stream()[4].origin(), 9u);
}

// All trees sit in the decoded input's store, a group's trees consecutive,
// and nothing is counted: no stream owns storage, and moving the decoded
// input leaves them valid.
TEST(WireTest, DecodedStreamsAreViewsOfTheDecodedInput) {
  Input in = sample();
  syntax::Result<DecodedInput> decoded = decode_input(in.bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  // The move comes before any view is taken from `input`, so the checks below read trees through
  // the object that now owns the store.
  DecodedInput input = std::move(*decoded);
  const TokenTree& body = input.item()[2];
  EXPECT_FALSE(input.args().owns_storage());
  EXPECT_FALSE(input.item().owns_storage());
  EXPECT_FALSE(body.stream().owns_storage());
  // The pointer difference is 4 only if the five trees lie side by side.
  EXPECT_EQ(&body.stream()[4] - &body.stream()[0], 4);
  EXPECT_TRUE(body.stream()[1].is_ident("f"));
  EXPECT_TRUE(input.args()[1].is_ident("Send"));
}

TEST(WireTest, LiteralsAndNoneDelimitedGroupsKeepTheirShape) {
  Input in(4);
  // Empty args, then one undelimited group (3) around a literal. The literal's text is its source
  // spelling, prefix, quotes and backslash included, and must come back unescaped. The group is
  // tree 0, so the literal is tree 1.
  in.u32(0).u32(1).group(3, 0, 1, 2, 1).literal(3, "b\"x\\n\"");
  syntax::Result<DecodedInput> decoded = decode_input(in.bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  const TokenTree& group = decoded->item()[0];
  EXPECT_TRUE(group.is_group(Delimiter::None));
  EXPECT_TRUE(group.stream()[0].is_literal());
  EXPECT_EQ(group.stream()[0].text(), "b\"x\\n\"");
  EXPECT_EQ(group.stream()[0].origin(), 1u);
}

TEST(WireTest, UnchangedInputTreesGoBackByOrigin) {
  Input in = sample();
  syntax::Result<DecodedInput> decoded = decode_input(in.bytes);
  ASSERT_TRUE(decoded.ok());
  std::vector<uint8_t> out;
  // The item alone is encoded, yet its trees keep the numbers they got after the two of args: 2, 3
  // and 4.
  encode_output(decoded->item(), out);
  // A reused group carries its whole content: nothing below it is written.
  EXPECT_EQ(wire_listing(out), "#2 #3 #4 ");
}

TEST(WireTest, ChangedAndNewTreesAreWrittenInFull) {
  Input in = sample();
  syntax::Result<DecodedInput> decoded = decode_input(in.bytes);
  ASSERT_TRUE(decoded.ok());
  const TokenStream& item = decoded->item();
  const TokenStream& body = item[2].stream();
  // Location and hygiene part ways here: the location is that of `T` (3), the hygiene the mixed
  // site, listed as `@3/M`.
  Span mixed_at_t = Span::mixed_site().located_at(item[1].span());

  tokens::TokenStreamBuilder inner;
  inner.push(body[0]);                               // unchanged: reused
  inner.push(body[3].with_spacing(Spacing::Alone));  // changed spacing
  inner.push(body[4].with_spacing(Spacing::Alone));  // same spacing: still reused
  // A lone call-site token is below the three that a text needs, so it is listed as a literal of
  // its own, `"s"@C/C`.
  inner.push(TokenTree::literal("\"s\"", Span::call_site()));
  tokens::TokenStreamBuilder top;
  top.push(item[1].with_span(mixed_at_t));
  // The mixed-site span keeps this group out of any text run, so its header is written in full.
  top.push(TokenTree::group(Delimiter::Bracket, inner.finish(), Span::mixed_site()));
  top.push(item[2].with_span(Span::input(0)));  // a moved group is rebuilt around reused trees

  std::vector<uint8_t> out;
  encode_output(top.finish(), out);
  EXPECT_EQ(wire_listing(out),
            "r#T@3/M G2@C/M( #5 -@12/12 #9 \"s\"@C/C ) "
            "G1@0/0( #5 #6 #7 #8 #9 ) ");
}

TEST(WireTest, MalformedBuffersAreRefusedAtTheCallSite) {
  const std::string valid = sample().bytes;
  // An ASSERT in here leaves only the lambda, so one buffer wrongly accepted does not stop the
  // remaining ones from being tried.
  auto expect_refused = [](const std::string& bytes, const std::string& why) {
    syntax::Result<DecodedInput> decoded = decode_input(bytes);
    ASSERT_FALSE(decoded.ok()) << why;
    // Finding the prefix at position 0 means the message starts with it; the detail after it is
    // left open.
    EXPECT_EQ(decoded.error().message.rfind("quorel: malformed token buffer: ", 0), 0u)
        << decoded.error().message;
    EXPECT_TRUE(decoded.error().first.is_call_site()) << why;
  };
  // Every truncation of a valid buffer, and one byte too many.
  for (size_t len = 0; len < valid.size(); ++len) {
    expect_refused(valid.substr(0, len), "prefix of " + std::to_string(len));
  }
  // Adding a char appends a real zero byte, where a string literal of the same spelling would add
  // nothing.
  expect_refused(valid + '\0', "trailing byte");

  struct Case {
    const char* why;
    Input input;
  };
  std::vector<Case> cases;
  cases.push_back({"bad magic", [] {
                     Input in(1);
                     in.bytes[0] = 'X';
                     return in.u32(0).u32(0);
                   }()});
  cases.push_back({"span out of range", [] {
                     Input in(1);
                     // With one span in the table, 0 is the only valid index and 1 the first bad
                     // one.
                     return in.u32(0).u32(1).ident(1, "a");
                   }()});
  cases.push_back({"reserved span", [] {
                     Input in(1);
                     return in.u32(0).u32(1).punct(Span::kCallSite, ',', false);
                   }()});
  cases.push_back({"unknown tag", [] {
                     Input in(1);
                     // Reuse is a tag of the output; in an input buffer it is as unknown as any
                     // other number.
                     return in.u32(0).u32(1).u8(kWireReuse).u32(0);
                   }()});
  cases.push_back({"bad delimiter", [] {
                     Input in(3);
                     // Delimiters run from 0 to 3, so 4 is the first value past them.
                     return in.u32(0).u32(1).group(4, 0, 1, 2, 0);
                   }()});
  cases.push_back({"bad punctuation", [] {
                     Input in(1);
                     return in.u32(0).u32(1).punct(0, 'a', false);
                   }()});
  cases.push_back({"bad spacing", [] {
                     Input in(1);
                     // Written byte by byte, since punct() takes a bool and could only give 0 or
                     // 1.
                     return in.u32(0).u32(1).u8(kWirePunct).u32(0).u8(',').u8(2);
                   }()});
  cases.push_back({"bad raw flag", [] {
                     Input in(1);
                     return in.u32(0).u32(1).u8(kWireIdent).u32(0).u8(2).text("a");
                   }()});
  cases.push_back({"empty identifier", [] {
                     Input in(1);
                     return in.u32(0).u32(1).ident(0, "");
                   }()});
  cases.push_back({"text past the end", [] {
                     Input in(1);
                     // The text claims 1000 bytes and one follows.
                     return in.u32(0).u32(1).u8(kWireLiteral).u32(0).u32(1000).u8('1');
                   }()});
  cases.push_back({"count beyond the buffer", [] {
                     Input in(1);
                     return in.u32(0xFFFFFFFF).punct(0, ',', false);
                   }()});
  // Each count alone fits in what follows it, but not all that they announce.
  cases.push_back({"counts beyond the buffer together", [] {
                     Input in(3);
                     // The item announces two trees and its group one more, three in all, but only
                     // the group and the comma are present.
                     return in.u32(0).u32(2).group(0, 0, 1, 2, 1).punct(0, ',', false);
                   }()});
  cases.push_back({"group count beyond its content", [] {
                     Input in(3);
                     return in.u32(0).u32(1).group(0, 0, 1, 2, 2).punct(0, ',', false);
                   }()});
  for (Case& c : cases) expect_refused(c.input.bytes, c.why);
}

// `depth` parentheses nested in the item; group k (1-based) opens at span 3k.
Input nested(int depth) {
  // Group k uses spans 3k to 3k + 2, so the highest index is 3 * depth + 2 and the table needs one
  // entry more. For depth 1 that is spans 3 to 5 in a table of 6; spans 0 to 2 stay unused.
  Input in(3 * depth + 3);
  in.u32(0).u32(1);
  for (int k = 1; k <= depth; ++k) {
    // Each group holds just the next one, and the innermost is empty.
    in.group(0, 3 * k, 3 * k + 1, 3 * k + 2, k < depth ? 1 : 0);
  }
  return in;
}

TEST(WireTest, NestingIsLimitedAtTheOffendingGroup) {
  syntax::Result<DecodedInput> deepest = decode_input(nested(kMaxGroupDepth).bytes);
  ASSERT_TRUE(deepest.ok()) << deepest.error().message;
  const TokenTree* tree = &deepest->item()[0];
  // Starts at group 1 and goes down kMaxGroupDepth - 1 times, which ends at the innermost group.
  for (int k = 1; k < kMaxGroupDepth; ++k) tree = &tree->stream()[0];
  EXPECT_TRUE(tree->stream().empty());

  // Both depths must give the same span, that of the first group past the limit, however much more
  // nesting follows it.
  for (int depth : {kMaxGroupDepth + 1, 100000}) {
    syntax::Result<DecodedInput> decoded = decode_input(nested(depth).bytes);
    ASSERT_FALSE(decoded.ok()) << depth;
    EXPECT_EQ(decoded.error().message, "nesting too deep");
    EXPECT_EQ(decoded.error().first, Span::input(3 * (kMaxGroupDepth + 1)));
  }
}

// `text` lexed, every tree moved to the call site with no origin: tokens as
// the core's templates make them.
TokenStream generated(const std::string& text,
                      std::vector<std::unique_ptr<source::SourceHost>>& hosts) {
  // The tokens view the host's text, so the caller's vector takes the host and must outlive the
  // returned stream.
  hosts.push_back(std::make_unique<source::SourceHost>(text));
  syntax::Result<TokenStream> lexed = source::lex(*hosts.back());
  EXPECT_TRUE(lexed.ok()) << text;
  // A std::function because the lambda has to call itself to reach nested groups.
  std::function<TokenStream(const TokenStream&)> respan = [&](const TokenStream& stream) {
    tokens::TokenStreamBuilder out;
    for (const TokenTree& t : stream) {
      // A group is rebuilt rather than respanned, since its content needs the new span as well.
      out.push(t.is_group() ? TokenTree::group(t.delimiter(), respan(t.stream()), Span::call_site())
                            : t.with_span(Span::call_site()));
    }
    return out.finish();
  };
  return respan(*lexed);
}

// Reads an output buffer back as the shim does, lexing each text as the
// compiler would; reused trees come from `input` by origin.
class RoundTrip {
 public:
  RoundTrip(const std::vector<uint8_t>& out, const std::vector<const TokenTree*>& input)
      : out_(out), input_(input) {}

  // Reads one stream: its count, then that many entries. The position is shared by all levels, so
  // the nested call for a group starts at the group's own count and leaves the position at the
  // entry after the group.
  TokenStream read() {
    tokens::TokenStreamBuilder level;
    const uint32_t entries = u32();
    for (uint32_t i = 0; i < entries; ++i) {
      switch (out_.at(pos_++)) {
        case 0: {
          Span span = this->span();
          // Read in a statement of its own: the order in which call arguments are evaluated is not
          // fixed, and the flag comes before the text in the buffer.
          const bool raw = out_.at(pos_++) != 0;
          level.push(TokenTree::ident(kept(text()), span, raw));
          break;
        }
        case 1: {
          Span span = this->span();
          const char ch = static_cast<char>(out_.at(pos_++));
          level.push(TokenTree::punct(ch, out_.at(pos_++) ? Spacing::Joint : Spacing::Alone, span));
          break;
        }
        case 2: {
          Span span = this->span();
          level.push(TokenTree::literal(kept(text()), span));
          break;
        }
        case 3: {
          const auto delimiter = static_cast<Delimiter>(out_.at(pos_++));
          Span span = this->span();
          level.push(TokenTree::group(delimiter, read(), span));
          break;
        }
        case 4:
          // The slot must hold a tree, so the caller fills in each origin the output can name.
          level.push(*input_.at(u32()));
          break;
        case 5:
          // Texts are numbered by first appearance, at any depth, so the position in texts_ is the
          // number that tag 6 refers to.
          texts_.push_back(generated(text(), hosts_));
          level.append(texts_.back());
          break;
        case 6:
          level.append(texts_.at(u32()));
          break;
        default:
          ADD_FAILURE() << "unknown tag";
      }
    }
    return level.finish();
  }

  bool at_end() const { return pos_ == out_.size(); }

 private:
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(out_.at(pos_++)) << (8 * i);
    return v;
  }
  Span span() {
    // The location comes first in the buffer, so it is read before the hygiene.
    const uint32_t location = u32();
    return Span{location, u32()};
  }
  std::string text() {
    const uint32_t len = u32();
    std::string t(out_.begin() + pos_, out_.begin() + pos_ + len);
    pos_ += len;
    return t;
  }
  // Tokens view their text; it lives as long as the reader.
  std::string_view kept(std::string text) {
    // Each string has its own allocation, so the views handed out stay valid when the vector
    // grows; short strings stored directly in it would move along with their characters.
    kept_.push_back(std::make_unique<std::string>(std::move(text)));
    return *kept_.back();
  }

  // Held by reference: the buffer and the table of input trees must outlive the reader.
  const std::vector<uint8_t>& out_;
  const std::vector<const TokenTree*>& input_;
  size_t pos_ = 0;
  std::vector<std::unique_ptr<source::SourceHost>> hosts_;
  std::vector<TokenStream> texts_;
  std::vector<std::unique_ptr<std::string>> kept_;
};

// Everything a token carries to the compiler: kind, text, character,
// spacing, delimiter and span, at every depth.
void expect_same_trees(const TokenStream& expected, const TokenStream& actual,
                       const std::string& where) {
  // Stops this level on a size mismatch, as the loop indexes both streams by the same i.
  ASSERT_EQ(expected.size(), actual.size()) << where;
  for (size_t i = 0; i < expected.size(); ++i) {
    const TokenTree& e = expected[i];
    const TokenTree& a = actual[i];
    // The path of the tree for failure messages: `/4/1` is the second tree inside the fifth.
    const std::string at = where + "/" + std::to_string(i);
    // Fatal because the accessors used below are chosen by the expected tree's kind. Origins are
    // not compared: a tree lexed back from text has none, a reused one keeps its own.
    ASSERT_EQ(e.kind(), a.kind()) << at;
    EXPECT_EQ(e.span(), a.span()) << at;
    if (e.is_group()) {
      EXPECT_EQ(e.delimiter(), a.delimiter()) << at;
      expect_same_trees(e.stream(), a.stream(), at);
    } else if (e.is_punct()) {
      EXPECT_EQ(e.ch(), a.ch()) << at;
      EXPECT_EQ(e.spacing(), a.spacing()) << at;
    } else {
      EXPECT_EQ(e.text(), a.text()) << at;
      EXPECT_EQ(e.raw(), a.raw()) << at;
    }
  }
}

TEST(WireTest, CallSiteRunsGoAsTextThatLexesBackToTheSameTrees) {
  std::vector<std::unique_ptr<source::SourceHost>> hosts;
  Input in = sample();
  syntax::Result<DecodedInput> decoded = decode_input(in.bytes);
  ASSERT_TRUE(decoded.ok());
  const TokenStream& item = decoded->item();
  // One slot for each of sample()'s ten trees. Only 3 and 5 are filled, the two that the stream
  // below reuses.
  std::vector<const TokenTree*> input(10, nullptr);
  input[3] = &item[1];
  input[5] = &item[2].stream()[0];

  tokens::TokenStreamBuilder top;
  const TokenStream lint =
      generated("#[allow(elided_named_lifetimes, clippy::type_complexity)]", hosts);
  top.append(lint);
  top.push(item[1]);  // reused: ends the run
  top.append(generated(
      "-> ::core::pin::Pin<Box<dyn Future<Output = u8> + 'quorel>> where 'a: 'quorel +,", hosts));
  top.push(TokenTree::ident("user", Span::input(0)));  // a user span: not in a run
  top.append(generated("r#type \"s\\\"q\" 1.5e3 b'x' ..= &'a x.0 { return __ret; } -1", hosts));
  // Joint marks whose partner cannot follow in the same text.
  top.push(TokenTree::punct('#', Spacing::Joint, Span::call_site()));
  // The brackets count as two tokens and `inline` as one, which just reaches the minimum of three
  // for a text. The `#` before it is joint but a group cannot be its partner, so it goes out alone
  // as `#~@C/C`.
  top.append(generated("[inline]", hosts));
  top.push(TokenTree::punct(':', Spacing::Joint, Span::call_site()));
  // A reused tree cannot be in a text, so the `:` before it has no partner and is written on its
  // own too.
  top.push(item[2].stream()[0]);
  // Its text matches the first one byte for byte, so only the number goes out, as `T0`.
  top.append(lint);  // the same text again
  const TokenStream stream = top.finish();

  std::vector<uint8_t> out;
  encode_output(stream, out);
  const std::string listing = wire_listing(out);
  EXPECT_EQ(listing.rfind(
                "T0«# [allow (elided_named_lifetimes , clippy :: type_complexity ) ] » #3 T1«", 0),
            0u)
      << listing;
  // The user's token splits the generated ones around it, which is why the next text is a new one,
  // number 2.
  EXPECT_NE(listing.find("user@0/0 T2«"), std::string::npos) << listing;
  EXPECT_NE(listing.find("#~@C/C T3«[inline ] » :~@C/C #5 T0 "), std::string::npos) << listing;

  RoundTrip reader(out, input);
  // The listing shows the form chosen for each run; this shows that the form loses nothing.
  // Reading must come before at_end(), which only looks at where it stopped.
  expect_same_trees(stream, reader.read(), "");
  EXPECT_TRUE(reader.at_end());
}

}  // namespace
}  // namespace quorel::hosts::compiler
