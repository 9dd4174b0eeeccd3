#include "builder/skeleton.h"

#include <gtest/gtest.h>

#include "builder/parse_back.h"
#include "builder/quote_test_util.h"
#include "syntax/dump.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"

namespace quorel::builder {
namespace {

using syntax::Node;
using testing::at;
using testing::quote;
using tokens::Span;

// Every token of `stream`, groups included, at every depth, with its span.
void spans_of(const tokens::TokenStream& stream, std::vector<Span>& out) {
  for (const tokens::TokenTree& t : stream) {
    out.push_back(t.span());
    if (t.is_group()) spans_of(t.stream(), out);
  }
}

const syntax::Element* first_leaf(const Node& node) {
  const syntax::Element& first = node.children.front();
  return first.node() ? first_leaf(*first.node()) : &first;
}

// The skeleton must give the tree that reading the quoted text gives, with
// the fill in the place of the hole's whole node, and spans as quote gives
// them: the template's at the instantiation span, the fill's its own. The
// second template has more nodes than an instantiation keeps on its stack.
TEST(Skeleton, MatchesTheQuotedTemplate) {
  for (const char* tmpl :
       {"Pin<Box<dyn Future<Output = #output> + Send + 'quorel>>",
        "(A<B<C>>, [D; 1], &'a mut E, fn(F) -> G, H::I::J<K>, (L, M, N), Option<Result<#output, "
        "P>>, Q<R<S<T<U>>>>, [V], *const W, (X, (Y, (Z, (u8, (u16, (u32, (u64, i8))))))))"}) {
    SCOPED_TRACE(tmpl);
    const Skeleton skeleton(tmpl, syntax::parse_type, {{"output", HoleKind::Type}});
    for (Span span : {Span::call_site(), Span::input(7)}) {
      syntax::Tree tree;
      Node* fill = parse_as(tree, quote("Vec<(u8, T)>", at(Span::input(3))), syntax::parse_type);
      Node* made = skeleton.instantiate(tree, {fill}, span);

      syntax::Tree expected_tree;
      tokens::TokenStream output = quote("Vec<(u8, T)>", at(Span::input(3)));
      Node* expected =
          parse_as(expected_tree, quote(tmpl, {{"output", output}}, at(span)), syntax::parse_type);
      EXPECT_EQ(syntax::dump(*made), syntax::dump(*expected));
      std::vector<Span> got, want;
      spans_of(syntax::print(*made), got);
      spans_of(syntax::print(*expected), want);
      EXPECT_EQ(got, want);
    }
  }
}

TEST(Skeleton, FillsExpressionHolesAndSharesCallSiteTokens) {
  const Skeleton call("Box::pin(#future)", syntax::parse_expr, {{"future", HoleKind::Expr}});
  syntax::Tree tree;
  Node* a = call.instantiate(tree, {parse_as(tree, quote("async move { x }"), syntax::parse_expr)});
  Node* b = call.instantiate(tree, {parse_as(tree, quote("f(y)"), syntax::parse_expr)});
  EXPECT_EQ(syntax::dump_tokens(syntax::print(*a)),
            syntax::dump_tokens(quote("Box::pin(async move { x })")));
  EXPECT_EQ(syntax::dump_tokens(syntax::print(*b)), syntax::dump_tokens(quote("Box::pin(f(y))")));
  // `Box` is the skeleton's own token in both copies, in separate nodes.
  const syntax::Element* box_a = first_leaf(*a);
  const syntax::Element* box_b = first_leaf(*b);
  ASSERT_TRUE(box_a->token().is_ident("Box"));
  EXPECT_EQ(box_a->leaf(), box_b->leaf());
  EXPECT_NE(a->children[0].node(), b->children[0].node());
}

TEST(Skeleton, SplicesStatementLists) {
  const Skeleton block("{ #first; let x = 1; #rest; }", syntax::parse_block,
                       {{"first", HoleKind::Stmts}, {"rest", HoleKind::Stmts}});
  syntax::Tree tree;
  const syntax::Children& two = parse_as(tree, quote("f(); g();"), parse_stmt_list)->children;
  const syntax::Children& none = parse_as(tree, quote(""), parse_stmt_list)->children;
  EXPECT_EQ(syntax::dump_tokens(syntax::print(*block.instantiate(tree, {two, none}))),
            syntax::dump_tokens(quote("{ f(); g(); let x = 1; }")));
  // A statement hole must stand alone, as `#name;`.
  EXPECT_THROW(Skeleton("{ #a.f(); }", syntax::parse_block, {{"a", HoleKind::Stmts}}),
               syntax::InternalError);
}

// A token hole read as `mut` takes the user's own `mut` (with its span) or
// disappears; the same token may fill two holes.
TEST(Skeleton, TokenHolesTakeTheFillOrNothing) {
  const Skeleton let(
      "let #m #name = #value;", syntax::parse_stmt,
      {{"m", HoleKind::Token, "mut"}, {"name", HoleKind::Token}, {"value", HoleKind::Token}});
  syntax::Tree tree;
  const tokens::TokenTree* x = tree.keep(tokens::TokenTree::ident("x", Span::input(1)));
  const tokens::TokenTree* m = tree.keep(tokens::TokenTree::ident("mut", Span::input(2)));
  Node* with = let.instantiate(tree, {m, x, x});
  Node* without = let.instantiate(tree, {static_cast<const tokens::TokenTree*>(nullptr), x, x});
  EXPECT_EQ(syntax::dump(*with),
            "(LetStmt let (IdentPat mut x) = (PathExpr (Path (PathSegment x))) ;)");
  EXPECT_EQ(syntax::dump(*without),
            "(LetStmt let (IdentPat x) = (PathExpr (Path (PathSegment x))) ;)");
  std::vector<Span> spans;
  spans_of(syntax::print(*with), spans);
  EXPECT_EQ(spans[1], Span::input(2));
  EXPECT_EQ(spans[2], Span::input(1));
}

TEST(Skeleton, MalformedTemplatesAreDefects) {
  using syntax::InternalError;
  EXPECT_THROW(Skeleton("Vec<", syntax::parse_type), InternalError);
  // The hole is part of a larger type, so no type node holds it alone.
  EXPECT_THROW(Skeleton("#t<u8>", syntax::parse_type, {{"t", HoleKind::Type}}), InternalError);
  EXPECT_THROW(Skeleton("Vec<#t>", syntax::parse_type, {{"u", HoleKind::Type}}), InternalError);
  const Skeleton vec("Vec<#t>", syntax::parse_type, {{"t", HoleKind::Type}});
  syntax::Tree tree;
  EXPECT_THROW(vec.instantiate(tree), InternalError);
  EXPECT_THROW(vec.instantiate(tree, {static_cast<Node*>(nullptr)}), InternalError);
}

}  // namespace
}  // namespace quorel::builder
