#include "builder/parse_back.h"

#include <gtest/gtest.h>

#include <string>

#include "builder/quote_test_util.h"
#include "syntax/dump.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/printer.h"

namespace quorel::builder {
namespace {

using syntax::Node;
using syntax::NodeKind;
using testing::at;
using testing::quote;
using tokens::Span;
using tokens::TokenStream;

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

// The readers of constructs the grammar reads only inside others take
// exactly one of them (or a whole statement list), and what they read
// prints back as the very tokens it was read from.
TEST(ParseBack, ReadersOfOneConstruct) {
  struct Case {
    const char* tmpl;
    Node* (*read)(syntax::Parser&);
    const char* read_as;  // kinds of the node and its child nodes, or null if it must throw
  };
  const Case cases[] = {
      {"::core::marker::Send", parse_one_bound, "TraitBound"},
      {"'quorel", parse_one_bound, "Lifetime"},
      {"Send + Sync", parse_one_bound, nullptr},
      {"#[allow(clippy::type_complexity)]", parse_one_attr, "Attr"},
      {"#[a] #[b]", parse_one_attr, nullptr},
      {"", parse_one_attr, nullptr},
      {"let __self = self; let (a, b) = (1, 2); f(a)", parse_stmt_list,
       "Verbatim LetStmt LetStmt ExprStmt"},
      {"", parse_stmt_list, "Verbatim"},
      {"let x = 1; let = 2;", parse_stmt_list, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    syntax::Tree tree;
    const TokenStream ts = quote(c.tmpl, at(Span::input(3)));
    if (!c.read_as) {
      EXPECT_THROW(parse_as(tree, ts, c.read), syntax::InternalError);
      continue;
    }
    Node* node = parse_as(tree, ts, c.read);
    std::string kinds(syntax::node_kind_name(node->kind));
    if (node->is(NodeKind::Verbatim)) {
      for (const syntax::Element& e : node->children) {
        kinds += ' ';
        kinds += syntax::node_kind_name(e.node()->kind);
      }
    }
    EXPECT_EQ(kinds, c.read_as);
    if (!node->is(NodeKind::Verbatim)) expect_same_tokens(syntax::print(*node), ts);
  }
}

}  // namespace
}  // namespace quorel::builder
