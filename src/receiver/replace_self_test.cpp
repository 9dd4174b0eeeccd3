// The renaming of `self` in format strings, seen in whole expansions.
#include <gtest/gtest.h>

#include <string>

#include "lib/quorel.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::receiver {
namespace {

using syntax::testing::exact_tokens;
using syntax::testing::lex;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

// Expands `source` with an empty attribute argument. A reported error fails the test but does not
// stop it, so the tokens still reach the caller's comparison. Rewritten macro bodies live in the
// host's arena, so `host` must outlive the returned stream.
TokenStream expand_impl(const std::string& source, tokens::Host& host) {
  const TokenStream input = lex(source);
  Expansion out = expand_attribute(TokenStream(), input, host);
  EXPECT_FALSE(out.error) << source;
  return out.tokens;
}

// The first literal at any depth whose text is `text`, or null.
const TokenTree* find_literal(const TokenStream& stream, std::string_view text) {
  for (const TokenTree& t : stream) {
    if (t.is_literal() && t.text() == text) return &t;
    if (t.is_group()) {
      if (const TokenTree* found = find_literal(t.stream(), text)) return found;
    }
  }
  return nullptr;
}

// Each row puts `in` into an async method with the given receiver and looks for `out` in the
// expansion; where the two are equal, the row checks that nothing was renamed.
TEST(ReplaceSelf, RenamesFormatStringsWhereTheRenameApplies) {
  struct Row {
    const char* receiver;
    const char* in;
    const char* out;
  };
  // In the `assert_eq!` row the literal is argument 1, not the format string's 2; counting the
  // comma inside `<A, B>` would make it 2 and rename it wrongly.
  const Row rows[] = {
      {"&self", R"(println!("{self}", self.0))", R"(println!("{__self}", __self.0))"},
      {"self", R"(std::println!("{self:?}"))", R"(std::println!("{__self:?}"))"},
      {"self", R"(r#println!("{self}"))", R"(r#println!("{__self}"))"},
      // Inside the tokens of other macros, and through an invisible group.
      {"self", R"(vec![format!("{self}"), other!("{self}")])",
       R"(vec![format!("{__self}"), other!("{self}")])"},
      {"self", R"(macro_rules! m { () => { format!("{self}") } })",
       R"(macro_rules! m { () => { format!("{__self}") } })"},
      {"self", R"(format!(«"{self}"»))", R"(format!(«"{__self}"»))"},
      {"self", R"(m!(«"{self}"»))", R"(m!(«"{self}"»))"},
      // Only the format string argument.
      {"self", R"(write!(out, "{self}", "{self}"))", R"(write!(out, "{__self}", "{self}"))"},
      {"self", R"(assert_eq!(f::<A, B>(), "{self}"))", R"(assert_eq!(f::<A, B>(), "{self}"))"},
      {"self", R"(other!("{self}"))", R"(other!("{self}"))"},
      // Where `self` keeps its own meaning, or there is no receiver.
      {"self", R"(m!(fn f() {} format!("{self}")))", R"(m!(fn f() {} format!("{self}")))"},
      {"self", R"(fn g(&self) -> String { format!("{self}") })",
       R"(fn g(&self) -> String { format!("{self}") })"},
      {"x: u8", R"(format!("{self}"))", R"(format!("{self}"))"},
  };
  for (const Row& r : rows) {
    tokens::PlainHost host;
    const std::string source =
        std::string("impl T for X { async fn f(") + r.receiver + ") { " + r.in + "; } }";
    const std::string out = exact_tokens(expand_impl(source, host));
    // Lexing and printing the expected text the same way as the expansion leaves no layout
    // differences, and a substring search ignores the code generated around the body.
    const std::string body = exact_tokens(lex(r.out));
    EXPECT_NE(out.find(body), std::string::npos) << r.in << "\n" << out;
  }
}

TEST(ReplaceSelf, RewrittenFormatStringKeepsItsSpan) {
  tokens::PlainHost host;
  const std::string source = R"(impl T for X { async fn f(self) { format!(r#"{self}"#) } })";
  const TokenStream out = expand_impl(source, host);
  const TokenTree* literal = find_literal(out, R"(r#"{__self}"#)");
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(literal, nullptr) << exact_tokens(out);
  // The renamed literal is a new token, but it must still point at the offset where the user's
  // literal starts.
  EXPECT_EQ(literal->span(), Span::input(uint32_t(source.find("r#"))));
}

}  // namespace
}  // namespace quorel::receiver
