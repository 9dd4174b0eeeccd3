// Child lists: growing from the one child kept in the list to arrays the
// tree reuses, and edits whose source lies in the list being edited.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/node.h"

namespace quorel::syntax {
namespace {

using tokens::Span;
using tokens::TokenTree;

// The list as the letters of its identifier tokens.
std::string letters(const Children& list) {
  std::string out;
  for (const Element& e : list) out += e.token().text();
  return out;
}

class ChildrenTest : public ::testing::Test {
 protected:
  // Token texts are views: of this constant.
  Element letter(char c) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
    return tree_.leaf(TokenTree::ident(kLetters.substr(static_cast<size_t>(c - 'a'), 1), Span()));
  }
  void fill(Children& list, std::string_view text) {
    for (char c : text) list.push_back(tree_, letter(c));
  }
  Tree tree_;
};

TEST_F(ChildrenTest, GrowsFromOneChildThroughArrays) {
  Children list;
  fill(list, "a");
  EXPECT_EQ(letters(list), "a");
  fill(list, "bcdefghij");
  EXPECT_EQ(letters(list), "abcdefghij");
  list.erase(list.begin() + 1, list.begin() + 9);
  EXPECT_EQ(letters(list), "aj");
  list.insert(tree_, list.begin() + 1, letter('x'));
  EXPECT_EQ(letters(list), "axj");
  list.clear();
  fill(list, "z");
  EXPECT_EQ(letters(list), "z");
  Children moved = std::move(list);
  EXPECT_EQ(letters(moved), "z");
  EXPECT_TRUE(list.empty());
}

TEST_F(ChildrenTest, EditsFromTheListItself) {
  for (std::string_view text : {"a", "ab", "abcd", "abcde"}) {
    SCOPED_TRACE(std::string(text));
    Children list;
    fill(list, text);
    list.insert(tree_, list.begin(), list.begin(), list.end());  // doubles it in front
    EXPECT_EQ(letters(list), std::string(text) + std::string(text));
    list.assign(tree_, list.begin() + 1, list.begin() + 1 + text.size());
    EXPECT_EQ(letters(list), std::string(text.substr(1)) + text[0]);
  }
}

// An array a list outgrew serves the next list of its size, whose children
// are its own.
TEST_F(ChildrenTest, ArraysListsOutgrewServeOthers) {
  std::vector<Children> lists(40);
  for (size_t i = 0; i < lists.size(); ++i) {
    fill(lists[i], std::string(i % 7 + 1, static_cast<char>('a' + i % 26)));
    tree_.make(NodeKind::Verbatim);  // so that the next array is not the last one made
  }
  for (size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(letters(lists[i]), std::string(i % 7 + 1, static_cast<char>('a' + i % 26)));
  }
}

// What was made before a mark survives rewinding to it, however much was
// made (and how many arrays given up) since; the space after the mark, and
// the blocks taken since, serve what comes next.
TEST_F(ChildrenTest, RewindingKeepsWhatCameBeforeTheMark) {
  Node* head = tree_.make(NodeKind::Verbatim);
  fill(head->children, "head");
  const size_t size = tree_.size();
  const Tree::Mark mark = tree_.mark();
  void* first_after = nullptr;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Node* member = tree_.make(NodeKind::Verbatim);
    if (round == 0) first_after = member;
    EXPECT_EQ(static_cast<void*>(member), first_after);
    // Grown through arrays, whose outgrown ones go to the spare lists, past
    // the first block.
    for (int i = 0; i < 4000; ++i) fill(member->children, "m");
    tree_.keep(TokenTree::group(tokens::Delimiter::Parenthesis,
                                tokens::TokenStream({TokenTree::ident("g", Span())}), Span(),
                                Span(), Span()));
    tree_.rewind(mark);
    EXPECT_EQ(tree_.size(), size);
    EXPECT_EQ(letters(head->children), "head");
  }
  // Spare arrays from before the rewind are not handed out again.
  Children list;
  fill(list, "abcdefgh");
  fill(head->children, "s");
  EXPECT_EQ(letters(list), "abcdefgh");
  EXPECT_EQ(letters(head->children), "heads");
}

}  // namespace
}  // namespace quorel::syntax
