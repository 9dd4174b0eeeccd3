#include "builder/parse_back.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builder/builder.h"
#include "syntax/dump.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"

namespace quorel::builder {
namespace {

using syntax::Node;
using syntax::NodeKind;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

// The grammar lands file by file; until an entry point does, its weak stub
// answers "not implemented" and the tests that need it are skipped.
bool implemented(syntax::Node* (*read)(syntax::Parser&), std::string_view sample) {
  syntax::Tree tree;
  TokenStream ts = quote(sample);
  syntax::Parser p(ts, tree);
  read(p);
  return !p.failed() || p.error().message.rfind("not implemented", 0) != 0;
}

#define REQUIRE_GRAMMAR(fn, sample) \
  if (!implemented(fn, sample)) GTEST_SKIP() << #fn " is not implemented yet"

// Same tokens, same spacing, same spans, recursively.
void expect_same_tokens(const TokenStream& a, const TokenStream& b) {
  ASSERT_EQ(a.size(), b.size()) << syntax::dump_tokens(a) << " vs " << syntax::dump_tokens(b);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].kind(), b[i].kind());
    EXPECT_EQ(a[i].span(), b[i].span());
    if (a[i].is_group()) {
      expect_same_tokens(a[i].stream(), b[i].stream());
    } else if (a[i].is_punct()) {
      EXPECT_EQ(a[i].ch(), b[i].ch());
      EXPECT_EQ(a[i].spacing(), b[i].spacing());
    } else {
      EXPECT_EQ(a[i].text(), b[i].text());
    }
  }
}

struct Case {
  const char* tmpl;
  NodeKind kind;
};

// Each fragment parses as one node of the expected kind, which prints back
// the very tokens it was read from (pieces keep their spans).
void check(const std::function<Node*(syntax::Tree&, const TokenStream&)>& read,
           std::initializer_list<Case> cases) {
  const TokenStream out = quote("u8", at(Span::input(3)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    syntax::Tree tree;
    TokenStream ts = quote(c.tmpl, {{"out", out}});
    try {
      Node* node = read(tree, ts);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->kind, c.kind) << syntax::dump(*node);
      expect_same_tokens(syntax::print(*node), ts);
    } catch (const syntax::InternalError& e) {
      ADD_FAILURE() << e.message;
    }
  }
}

// The whole-input rule and the defect report, with a reader of one identifier.
TEST(ParseBack, ReadsTheWholeFragment) {
  auto one_ident = [](syntax::Parser& p) -> Node* {
    if (!p.peek_any_ident()) return p.expected("an identifier");
    Node* node = p.make(NodeKind::Verbatim);
    p.bump(node);
    return node;
  };
  syntax::Tree tree;
  Node* node = parse_as(tree, quote("__self"), one_ident);
  EXPECT_EQ(syntax::dump(*node), "(Verbatim __self)");
  for (const char* tmpl : {"a b", "", "::"}) {
    EXPECT_THROW(parse_as(tree, quote(tmpl), one_ident, "name"), syntax::InternalError) << tmpl;
  }
  try {
    parse_as(tree, quote("a (b)"), one_ident, "name");
    ADD_FAILURE() << "no error";
  } catch (const syntax::InternalError& e) {
    EXPECT_EQ(e.message, "generated name does not parse (unexpected token): a (b)");
  }
}

TEST(ParseBack, Types) {
  REQUIRE_GRAMMAR(syntax::parse_type, "u8");
  check(parse_type_from, {{"::core::pin::Pin<Box<dyn ::core::future::Future<Output = #out> + "
                           "::core::marker::Send + 'quorel>>",
                           NodeKind::PathType},
                          {"&'quorel mut #out", NodeKind::RefType},
                          {"(#out, #out)", NodeKind::TupleType}});
  syntax::Tree tree;
  EXPECT_THROW(parse_type_from(tree, quote("Box<u8")), syntax::InternalError);
  EXPECT_THROW(parse_type_from(tree, quote("u8 u8")), syntax::InternalError);
}

TEST(ParseBack, Patterns) {
  REQUIRE_GRAMMAR(syntax::parse_pattern_no_top_alt, "x");
  check(parse_pattern_from, {{"mut __arg0", NodeKind::IdentPat},
                             {"(a, _)", NodeKind::TuplePat},
                             {"__self", NodeKind::IdentPat}});
}

TEST(ParseBack, WherePredicates) {
  REQUIRE_GRAMMAR(syntax::parse_where_clause, "where T: Send");
  check(parse_where_predicate_from, {{"#out: 'quorel", NodeKind::TypePredicate},
                                     {"'a: 'quorel", NodeKind::LifetimePredicate},
                                     {"Self: ::core::marker::Sync", NodeKind::TypePredicate}});
  syntax::Tree tree;
  EXPECT_THROW(parse_where_predicate_from(tree, quote("T: A, U: B")), syntax::InternalError);
  EXPECT_THROW(parse_where_predicate_from(tree, quote("")), syntax::InternalError);
}

TEST(ParseBack, GenericParams) {
  REQUIRE_GRAMMAR(syntax::parse_generic_params, "<T>");
  check(parse_generic_param_from,
        {{"'quorel", NodeKind::LifetimeParam}, {"T: 'quorel", NodeKind::TypeParam}});
  check(parse_generic_params_from, {{"<'life0, 'quorel>", NodeKind::GenericParams}});
  syntax::Tree tree;
  EXPECT_THROW(parse_generic_param_from(tree, quote("T, U")), syntax::InternalError);
}

TEST(ParseBack, Bounds) {
  REQUIRE_GRAMMAR(syntax::parse_bounds, "Send");
  check(parse_bound_from,
        {{"::core::marker::Send", NodeKind::TraitBound}, {"'quorel", NodeKind::Lifetime}});
  check(parse_bounds_from, {{"::core::marker::Send + 'quorel", NodeKind::Bounds}});
  syntax::Tree tree;
  EXPECT_THROW(parse_bound_from(tree, quote("Send + Sync")), syntax::InternalError);
}

TEST(ParseBack, Attributes) {
  REQUIRE_GRAMMAR(parse_one_attr, "#[a]");
  check(parse_attr_from,
        {{"#[allow(clippy::type_complexity)]", NodeKind::Attr}, {"#[must_use]", NodeKind::Attr}});
  syntax::Tree tree;
  EXPECT_THROW(parse_attr_from(tree, quote("#[a] #[b]")), syntax::InternalError);
}

TEST(ParseBack, ExpressionsAndStatements) {
  REQUIRE_GRAMMAR(syntax::parse_expr, "x");
  REQUIRE_GRAMMAR(syntax::parse_block, "{}");
  check(parse_expr_from,
        {{"Box::pin(async move { let __ret: #out = 1; __ret })", NodeKind::CallExpr}});
  check(parse_block_from, {{"{ #[allow(unreachable_code)] return __ret; }", NodeKind::Block}});

  syntax::Tree tree;
  std::vector<Node*> stmts =
      parse_stmts_from(tree, quote("let __self = self; let (a, b) = (1, 2); f(a)"));
  ASSERT_EQ(stmts.size(), 3u);
  EXPECT_EQ(stmts[0]->kind, NodeKind::LetStmt);
  EXPECT_EQ(stmts[1]->kind, NodeKind::LetStmt);
  EXPECT_EQ(stmts[2]->kind, NodeKind::ExprStmt);
  EXPECT_TRUE(parse_stmts_from(tree, TokenStream()).empty());
}

}  // namespace
}  // namespace quorel::builder
