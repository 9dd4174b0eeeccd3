#include "tokens/token.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "syntax/node.h"
#include "tokens/token_arena.h"
#include "tokens/token_store.h"

namespace quorel::tokens {
namespace {

// One of each kind; the group owns a stream of two leaves.
std::vector<TokenTree> one_of_each() {
  TokenStream inner(std::vector<TokenTree>{TokenTree::ident("x", Span::input(1)),
                                           TokenTree::punct(',', Spacing::Joint, Span::input(2))});
  return {
      TokenTree::ident("fn", Span::input(3), true),
      TokenTree::punct('<', Spacing::Joint, Span::input(4)),
      TokenTree::literal("\"s\"", Span::input(5)),
      TokenTree::group(Delimiter::Brace, inner, Span::input(6), Span::input(7), Span::input(8))};
}

void expect_same(const TokenTree& a, const TokenTree& b) {
  ASSERT_EQ(a.kind(), b.kind());
  EXPECT_EQ(a.text(), b.text());
  EXPECT_EQ(a.raw(), b.raw());
  EXPECT_EQ(a.ch(), b.ch());
  EXPECT_EQ(a.spacing(), b.spacing());
  EXPECT_EQ(a.span(), b.span());
  EXPECT_EQ(a.origin(), b.origin());
  if (a.is_group()) {
    EXPECT_EQ(a.delimiter(), b.delimiter());
    EXPECT_EQ(a.span_open(), b.span_open());
    EXPECT_EQ(a.span_close(), b.span_close());
    EXPECT_TRUE(a.stream().same_storage(b.stream()));
  }
}

// Copies, moves and assignments between every pair of kinds, the payload of
// the one overwritten released and the other's taken (ASan and the leak
// checker see a slip).
TEST(TokenTreeTest, CopiesMovesAndAssignmentsKeepEveryKind) {
  const std::vector<TokenTree> trees = one_of_each();
  for (const TokenTree& from : trees) {
    TokenTree copy(from);
    expect_same(copy, from);
    TokenTree moved(std::move(copy));
    expect_same(moved, from);
    for (const TokenTree& to : trees) {
      TokenTree target(to);
      target = from;
      expect_same(target, from);
      TokenTree source(from);
      TokenTree other(to);
      other = std::move(source);
      expect_same(other, from);
    }
    TokenTree self(from);
    const TokenTree& alias = self;
    self = alias;
    expect_same(self, from);
  }
  EXPECT_EQ(trees[0].text(), "fn");
  EXPECT_TRUE(trees[3].text().empty());  // a group has no text of its own
  EXPECT_TRUE(trees[3].stream()[0].is_ident("x"));
}

TEST(TokenTreeTest, StreamsOwnTheirTreesUnlessEmpty) {
  TokenStream owned(one_of_each());
  TokenStream copy = owned;
  EXPECT_TRUE(owned.owns_storage());
  EXPECT_TRUE(copy.same_storage(owned));
  EXPECT_TRUE(copy.same_owner(owned));
  EXPECT_FALSE(TokenStream(one_of_each()).same_owner(owned));
  EXPECT_FALSE(TokenStream(std::vector<TokenTree>{}).owns_storage());
  EXPECT_TRUE(TokenStream().empty());
  EXPECT_EQ(owned.to_vector().size(), 4u);
}

// `x ( y )` laid out as the wire decoder lays it out: each stream's trees
// consecutive, the group's trees claimed when the group is read.
struct Laid {
  TokenStore store{3, 1};
  TokenStream top;

  Laid() {
    TokenTree* outer = store.claim(2);
    TokenTree* inner = store.claim(1);
    store.put_leaf(&outer[0], TokenTree::ident("x", Span::input(0)));
    EXPECT_TRUE(store.put_group(&outer[1], Delimiter::Parenthesis, Span::input(1), Span::input(2),
                                Span::input(3), inner, 1, 7));
    store.put_leaf(&inner[0], TokenTree::ident("y", Span::input(4)));
    top = store.stream(outer, 2);
  }
};

TEST(TokenStoreTest, StreamsAndGroupsAreViewsThatOwnNothing) {
  Laid laid;
  EXPECT_EQ(laid.store.claim(1), nullptr);  // full
  EXPECT_FALSE(laid.store.put_group(laid.store.claim(0), Delimiter::None, Span(), Span(), Span(),
                                    nullptr, 0, kNoOrigin));
  const TokenTree& group = laid.top[1];
  ASSERT_TRUE(group.is_group(Delimiter::Parenthesis));
  EXPECT_EQ(group.origin(), 7u);
  EXPECT_EQ(group.span(), Span::input(3));
  EXPECT_EQ(group.span_open(), Span::input(1));
  EXPECT_TRUE(group.stream()[0].is_ident("y"));
  EXPECT_FALSE(laid.top.owns_storage());
  EXPECT_FALSE(group.stream().owns_storage());

  // A view group inside an owned stream, copied and reshaped: the owned
  // parts count, the view stays a view.
  TokenStream owned(std::vector<TokenTree>{group, group.with_span(Span::input(9))});
  EXPECT_TRUE(owned[0].stream().same_storage(group.stream()));
  EXPECT_EQ(owned[1].span_open(), Span::input(9));
  EXPECT_TRUE(owned[1].stream().same_storage(group.stream()));

  // Moving the store leaves every view where it was.
  TokenStore moved = std::move(laid.store);
  EXPECT_TRUE(laid.top[1].stream()[0].is_ident("y"));
}

TEST(TokenStoreTest, TreesKeepOwnedStreamsOnceAndViewsNotAtAll) {
  Laid laid;
  TokenStream owned(one_of_each());
  syntax::Tree tree;
  tree.keep(laid.top);
  tree.keep(owned);
  tree.keep(owned);
  const TokenTree* made = tree.keep(owned[3]);
  const TokenTree* leaf = tree.keep(TokenTree::ident("z", Span::call_site()));
  const TokenTree* kept = &owned[0];
  owned = TokenStream();
  // The tree keeps the stream's trees, and the made group its payload (ASan
  // sees a dangling one); the tree frees the made group's payload itself (the
  // leak checker sees a miss).
  EXPECT_EQ(kept->text(), "fn");
  EXPECT_TRUE(made->stream()[0].is_ident("x"));
  EXPECT_TRUE(leaf->is_ident("z"));
  EXPECT_TRUE(laid.top[0].is_ident("x"));
}

// `a { x , { y } }` rewritten in an arena, over an owned input: the made
// group outlives the arena and the input both (ASan sees a dangling part),
// and the last copy frees it all, the input's group it holds too (the leak
// checker sees a miss, or a cycle through the arena's own groups).
TEST(TokenArenaTest, MadeGroupsOutliveTheArenaAndFreeEverythingWithTheLastCopy) {
  TokenTree outer_copy;
  {
    TokenArena arena;
    TokenStream input(one_of_each());  // its group holds `x ,`
    // Enough streams to fill the first blocks, each one still intact after.
    std::vector<std::pair<TokenTree*, size_t>> filler;
    for (size_t count : {40u, 40u, 100u, 1u, 300u}) {
      TokenTree* places = arena.claim(count);
      for (size_t i = 0; i < count; ++i) {
        arena.put(places + i, TokenTree::punct('+', Spacing::Alone, Span::input(uint32_t(i))));
      }
      filler.emplace_back(places, count);
    }
    TokenTree* inner = arena.claim(1);
    arena.put(inner, TokenTree::ident("y", Span::input(10)));
    TokenTree inner_group =
        arena.group(Delimiter::Brace, inner, 1, Span::input(11), Span::input(12), Span::input(13));
    TokenTree* top = arena.claim(3);
    arena.put(top + 0, input[3]);
    arena.put(top + 1, inner_group);
    arena.put(top + 2, input[0]);
    outer_copy = arena.group(Delimiter::Parenthesis, top, 3, Span::input(14), Span::input(15),
                             Span::input(16));
    for (auto [places, count] : filler) {
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(places[i].span(), Span::input(uint32_t(i)));
    }
  }
  ASSERT_TRUE(outer_copy.is_group(Delimiter::Parenthesis));
  EXPECT_EQ(outer_copy.span_open(), Span::input(14));
  EXPECT_EQ(outer_copy.origin(), kNoOrigin);
  const TokenStream& top = outer_copy.stream();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_TRUE(top[0].stream()[0].is_ident("x"));
  ASSERT_TRUE(top[1].is_group(Delimiter::Brace));
  EXPECT_EQ(top[1].span_close(), Span::input(12));
  EXPECT_TRUE(top[1].stream()[0].is_ident("y"));
  EXPECT_EQ(top[2].text(), "fn");
  EXPECT_TRUE(top[2].raw());
}

// What was made since a mark is given back, across blocks, only when no copy
// of a made group is alive; what came before the mark stays intact.
TEST(TokenArenaTest, RewindingReusesWhatNothingHoldsAndKeepsWhatIsShared) {
  TokenArena arena;
  TokenTree* kept = arena.claim(2);
  arena.put(kept + 0, TokenTree::ident("kept", Span::input(1)));
  arena.put(kept + 1, TokenTree::ident("too", Span::input(2)));
  const TokenArena::Mark mark = arena.mark();
  auto make_member = [&arena] {
    TokenTree* first = nullptr;
    for (size_t count : {50u, 200u, 3u}) {  // past the first two blocks
      TokenTree* places = arena.claim(count);
      for (size_t i = 0; i < count; ++i) {
        arena.put(places + i, TokenTree::punct('+', Spacing::Alone, Span::input(uint32_t(i))));
      }
      if (!first) first = places;
    }
    TokenTree* inner = arena.claim(1);
    arena.put(inner, TokenTree::ident("y", Span::input(7)));
    TokenTree group =
        arena.group(Delimiter::Brace, inner, 1, Span::input(8), Span::input(9), Span::input(10));
    return std::make_pair(first, group.span());  // the group's only copy goes here
  };
  const TokenTree* first = make_member().first;
  arena.rewind(mark);
  EXPECT_EQ(make_member().first, first) << "the places after the mark are used again";

  // A live copy of a made group keeps everything made.
  TokenTree* inner = arena.claim(1);
  arena.put(inner, TokenTree::ident("z", Span::input(11)));
  const TokenTree shared =
      arena.group(Delimiter::Bracket, inner, 1, Span::input(12), Span::input(13), Span::input(14));
  arena.rewind(mark);
  ASSERT_TRUE(shared.is_group(Delimiter::Bracket));
  EXPECT_TRUE(shared.stream()[0].is_ident("z"));
  EXPECT_NE(arena.claim(1), first);
  EXPECT_TRUE(kept[0].is_ident("kept"));
  EXPECT_TRUE(kept[1].is_ident("too"));
}

}  // namespace
}  // namespace quorel::tokens
