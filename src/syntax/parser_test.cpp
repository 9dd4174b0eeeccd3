// The parser's cursor: the frames of the groups it enters are reused once it
// leaves them, except those a live checkpoint may return into.
#include <gtest/gtest.h>

#include <string>

#include "syntax/parser.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::syntax {
namespace {

using testing::lex;
using tokens::Delimiter;

// The texts of the tokens left in the current group, groups as one token.
std::string rest_of_group(Parser& p) {
  std::string out;
  while (const tokens::TokenTree* t = p.peek()) {
    out += t->is_group() ? std::string("<group>") : std::string(t->text());
    out += ' ';
    p.bump(nullptr);
  }
  return out;
}

TEST(Parser, RewindsIntoAnInvisibleGroupTheReadingLeftForAnother) {
  tokens::TokenStream input = lex("«a» (b) c");
  Tree tree;
  Parser p(input, tree);
  ASSERT_TRUE(p.peek_ident("a"));
  Parser::Checkpoint start = p.checkpoint();
  p.bump(nullptr);  // leaves the invisible group
  ASSERT_NE(p.enter(NodeKind::Verbatim, Delimiter::Parenthesis), nullptr);
  p.bump(nullptr);
  ASSERT_TRUE(p.leave());
  ASSERT_TRUE(p.peek_ident("c"));
  p.rewind(start);
  EXPECT_EQ(rest_of_group(p), "a <group> c ");
}

// Reads one nest of `kDepth` groups (more than one block of frames):
// « ( « ( ... x ... ) y » ) y ».
constexpr int kDepth = 150;

std::string nest() {
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "« (";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += ") y »";
  return text;
}

void read_nest(Parser& p) {
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_NE(p.enter(NodeKind::Verbatim, Delimiter::Parenthesis), nullptr) << i;
  }
  ASSERT_TRUE(p.peek_ident("x"));
  p.bump(nullptr);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(p.leave()) << i;
    ASSERT_TRUE(p.peek_ident("y")) << i;
    p.bump(nullptr);
  }
}

// The second nest is read over the first one's frames, once while a
// checkpoint holds them and once after it was rewound to.
TEST(Parser, FramesOfGroupsLeftServeTheNextOnes) {
  const std::string source = nest() + " " + nest() + " z";  // the tokens' texts
  tokens::TokenStream input = lex(source);
  Tree tree;
  Parser p(input, tree);
  ASSERT_NO_FATAL_FAILURE(read_nest(p));
  Parser::Checkpoint second = p.checkpoint();
  ASSERT_NO_FATAL_FAILURE(read_nest(p));
  ASSERT_TRUE(p.peek_ident("z"));
  p.rewind(second);
  ASSERT_NO_FATAL_FAILURE(read_nest(p));
  EXPECT_EQ(rest_of_group(p), "z ");
  EXPECT_FALSE(p.failed());
}

}  // namespace
}  // namespace quorel::syntax
