// Printing hands back the input's own groups where their content did not
// change, so that the compiler host can return them instead of rebuilding.
#include "syntax/printer.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "syntax/grammar.h"
#include "syntax/parse_all.h"
#include "syntax/test_tokens_test_util.h"
#include "syntax/visitor.h"

namespace quorel::syntax {
namespace {

using tokens::kNoOrigin;
using tokens::TokenStream;
using tokens::TokenTree;

// Numbers every tree depth first, as the compiler host's decoder does.
TokenStream with_origins(const TokenStream& stream, uint32_t& next) {
  std::vector<TokenTree> trees;
  for (const TokenTree& t : stream) {
    const uint32_t origin = next++;
    TokenTree copy = t.is_group() ? TokenTree::group(t.delimiter(), with_origins(t.stream(), next),
                                                     t.span_open(), t.span_close(), t.span())
                                  : t;
    copy.set_origin(origin);
    trees.push_back(std::move(copy));
  }
  return TokenStream(std::move(trees));
}

// The origin of every group at every depth, in order; kNoOrigin for new ones.
void group_origins(const TokenStream& stream, std::vector<uint32_t>& out) {
  for (const TokenTree& t : stream) {
    if (!t.is_group()) continue;
    out.push_back(t.origin());
    group_origins(t.stream(), out);
  }
}

struct Printed {
  TokenStream input;
  TokenStream output;
};

// Parses `text` as a block, lets `edit` change the tree, prints it.
template <typename Edit>
Printed print_block(std::string_view text, Edit edit) {
  uint32_t next = 0;
  Printed result;
  result.input = with_origins(testing::TestLexer(text).lex(), next);
  Tree tree;
  Result<Node*> block = parse_all(result.input, tree, parse_block);
  if (!block) throw std::runtime_error(block.error().message);
  edit(tree, **block);
  result.output = print(**block);
  return result;
}

// Renames the identifier `x` wherever it is a direct token of a node.
class RenameX : public Visitor {
 public:
  explicit RenameX(Tree& tree) : tree_(tree) {}
  void visit_token(Node& parent, size_t index) override {
    const TokenTree& t = parent.children[index].token();
    if (t.is_ident("x")) parent.children[index] = tree_.leaf(TokenTree::ident("y", t.span()));
  }

 private:
  Tree& tree_;
};

TEST(PrinterTest, UnchangedGroupsComeBackAsTheInputsOwn) {
  Printed p = print_block("{ f(a, [b]); { g(c) } }", [](Tree&, Node&) {});
  ASSERT_EQ(p.output.size(), 1u);
  // The very group that was read, with its storage shared.
  EXPECT_EQ(p.output[0].origin(), p.input[0].origin());
  EXPECT_TRUE(p.output[0].stream().same_storage(p.input[0].stream()));
}

TEST(PrinterTest, AChangeRebuildsOnlyTheGroupsAroundIt) {
  // Groups in order: the block, `(a, [b])`, `[b]`, `{ g(x) }`, `(x)`.
  Printed p = print_block("{ f(a, [b]); { g(x) } }", [](Tree& tree, Node& block) {
    RenameX rename(tree);
    walk(block, rename);
  });
  std::vector<uint32_t> before, after;
  group_origins(p.input, before);
  group_origins(p.output, after);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[0], kNoOrigin);  // contains the change
  EXPECT_EQ(after[1], before[1]);  // untouched, reused whole
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(after[3], kNoOrigin);
  EXPECT_EQ(after[4], kNoOrigin);
  const TokenTree& call_args = p.output[0].stream()[1];
  EXPECT_TRUE(call_args.stream().same_storage(p.input[0].stream()[1].stream()));
}

TEST(PrinterTest, RemovedTreesOrChangedSpansRebuildTheGroup) {
  Printed removed = print_block("{ a; b }", [](Tree&, Node& block) { block.children.pop_back(); });
  EXPECT_EQ(removed.output[0].origin(), kNoOrigin);
  EXPECT_EQ(removed.output[0].stream().size(), 2u);  // `a ;`

  Printed spans = print_block("{ a }", [](Tree&, Node& block) { block.group->open = tokens::Span::call_site(); });
  EXPECT_EQ(spans.output[0].origin(), kNoOrigin);
  EXPECT_EQ(spans.output[0].span_open(), tokens::Span::call_site());
}

}  // namespace
}  // namespace quorel::syntax
