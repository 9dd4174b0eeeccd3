#include "syntax/layout.h"

#include <gtest/gtest.h>

#include "hosts/source/lexer.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"

namespace quorel::syntax {
namespace {

TEST(Layout, ParsedCodeFitsAndBrokenTreesAreNamed) {
  hosts::source::SourceHost host(
      "pub trait T<'a, X: Clone + 'a>: Send where X: 'a { async fn f(&self, x: &'a X) -> u8; }\n"
      "impl<X> T<'static, X> for S { fn g(mut self) { let (a, _) = (1, 2); if a { m!(x) } } }\n");
  Result<tokens::TokenStream> lexed = hosts::source::lex(host);
  ASSERT_TRUE(lexed.ok());
  Tree tree;
  Result<Node*> file = parse_all(*lexed, tree, parse_file);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(verify(**file), std::nullopt);

  // Each edit takes one node out of its layout.
  struct Edit {
    NodeKind kind;
    void (*apply)(Tree&, Node&);
    const char* broken;
  };
  const Edit edits[] = {
      {NodeKind::LetStmt, [](Tree&, Node& n) { n.children.pop_back(); }, "LetStmt (let TuplePat"},
      {NodeKind::RetType, [](Tree&, Node& n) { n.children.erase(n.children.begin()); },
       "RetType (> PathType)"},
      {NodeKind::TypeParam,
       [](Tree& t, Node& n) { n.children.push_back(Element(t.make(NodeKind::Block))); },
       "TypeParam (X"},
      {NodeKind::GenericParams,
       [](Tree& t, Node& n) { n.children.push_back(Element(t.make(NodeKind::Lifetime))); },
       "Lifetime)"},
  };
  for (const Edit& edit : edits) {
    Tree fresh;
    Node* root = *parse_all(*lexed, fresh, parse_file);
    std::vector<Node*> work{root};
    Node* target = nullptr;
    while (!work.empty() && !target) {
      Node* n = work.back();
      work.pop_back();
      if (n->is(edit.kind)) target = n;
      for (const Element& e : n->children) {
        if (e.node) work.push_back(e.node);
      }
    }
    ASSERT_NE(target, nullptr);
    edit.apply(fresh, *target);
    std::optional<std::string> broken = verify(*root);
    ASSERT_TRUE(broken.has_value()) << edit.broken;
    EXPECT_NE(broken->find(edit.broken), std::string::npos) << *broken;
  }
}

}  // namespace
}  // namespace quorel::syntax
