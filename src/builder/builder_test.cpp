/*
 * Checks how templates become token streams: the spacing of punctuation, the filling of holes, the
 * span each token gets, and which templates are refused. Where the output matters, the stream is
 * turned into text by `show`, so that one string covers order, nesting, spacing and, on request,
 * spans. A bare `quote` is the test helper that takes any piece; `builder::quote`, which takes
 * only identifiers, is called by its qualified name. The last test covers numbered names kept by a
 * host.
 */
#include "builder/builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/format.h"
#include "builder/quote_test_util.h"
#include "syntax/dump.h"
#include "syntax/error.h"
#include "tokens/token_text.h"

namespace quorel::builder {
namespace {

using testing::at;
using testing::quote;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

// Tokens separated by spaces, except that a joint punctuation token is glued
// to the next token (`::` is joint, `: :` is not). With `spans`, every token
// not at the call site shows its span location (`@7`; groups on the opener).
void render(const TokenStream& stream, bool spans, std::string& out) {
  bool glue = true;
  for (const TokenTree& t : stream) {
    if (!glue) out += ' ';
    // Makes spacing visible: `::` before a name gives `:: T`, but `::<` gives `::< T`, because its
    // second `:` is joint as well.
    glue = t.is_punct() && t.joint();
    tokens::append_leaf_text(t, out);
    Span span = t.is_group() ? t.span_open() : t.span();
    auto mark = [&](Span s) {
      if (spans && !s.is_call_site()) out += "@" + std::to_string(s.location);
    };
    if (!t.is_group()) {
      mark(span);
      continue;
    }
    const char* open = t.is_group(tokens::Delimiter::Parenthesis) ? "()"
                       : t.is_group(tokens::Delimiter::Brace)     ? "{}"
                                                                  : "[]";
    out += open[0];
    mark(span);
    std::string inner;
    render(t.stream(), spans, inner);
    // With spans on, spaces set the inside apart, so that the opener's mark does not run into the
    // first token: `(@7 x@5 )`. An empty group stays `()`.
    if (spans && !inner.empty()) out += ' ';
    out += inner;
    if (spans && !inner.empty()) out += ' ';
    out += open[1];
  }
}

std::string show(const TokenStream& stream, bool spans = false) {
  std::string out;
  render(stream, spans, out);
  return out;
}

// Builds a stream without a template, so that these pieces do not depend on the lexer under test.
TokenStream idents(std::vector<std::string_view> names, Span span) {
  tokens::TokenStreamBuilder b;
  for (std::string_view n : names) b.push_ident(n, span);
  return b.finish();
}

TEST(Quote, TemplatesLexWithProcMacroSpacing) {
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  const Case cases[] = {
      {"Box::pin(async move { x })", "Box :: pin (async move {x})"},
      {"::core::option::Option::None::<T>", ":: core :: option :: Option :: None ::< T >"},
      {"a -> b => c ..= d != e", "a -> b => c ..= d != e"},
      {"#[allow(unused)] #![no_std]", "# [allow (unused)] #! [no_std]"},
      {"T: 'quorel + 'a", "T : 'quorel + 'a"},
      {"&'a mut self", "& 'a mut self"},
      {"&&x; x.0.1; y.await?", "&& x ; x . 0.1 ; y . await ?"},
      {"r#type r#\"raw\"# br\"b\" b'x' '\\n' 'c' \"s\\\"q\" 1u8 0x1F 1.5e-3",
       "r#type r#\"raw\"# br\"b\" b'x' '\\n' 'c' \"s\\\"q\" 1u8 0x1F 1.5e-3"},
      {"{ [ ( ) ] }\n\t", "{[()]}"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(quote(c.tmpl)), c.expected) << c.tmpl;
  }
}

TEST(Quote, InterpolatesPieces) {
  const TokenStream body = idents({"a", "b"}, Span::input(1));
  const TokenTree tree_piece = TokenTree::ident("t", Span::input(2));
  // A hole filled with this leaves no token behind, unlike a hole that no piece names, which
  // throws.
  const TokenStream empty;

  struct Case {
    const char* tmpl;
    const char* expected;
  };
  const Case cases[] = {
      {"Box::pin(async move { #body })", "Box :: pin (async move {a b})"},
      {"<#t>::f", "< t >:: f"},  // `>` joins the `:` after it, as rustc lexes it
      {"& #empty T", "& T"},
      {"#(x)", "# (x)"},  // no interpolation after `#` but an identifier
  };
  for (const Case& c : cases) {
    TokenStream ts = quote(c.tmpl, {{"body", body}, {"t", tree_piece}, {"empty", empty}});
    EXPECT_EQ(show(ts), c.expected) << c.tmpl;
  }
}

TEST(Quote, FillsHolesWithIdentifiersAtTheCallSite) {
  const Arg holes[] = {{"name", "output"}, {"m", "mut"}};
  // Shown with spans: the lack of any `@` proves that the filled identifiers are at the call site.
  EXPECT_EQ(show(builder::quote("#m #name: Vec<#name>", holes, 2), true),
            "mut output : Vec < output >");
  EXPECT_EQ(show(builder::quote("->")), "->");
  EXPECT_THROW(builder::quote("#other", holes, 2), syntax::InternalError);
  // This hole is found, but an identifier needs text, so the fill itself throws.
  const Arg empty[] = {{"name", ""}};
  EXPECT_THROW(builder::quote("#name", empty, 1), syntax::InternalError);
}

TEST(Quote, TemplateTokensTakeOneSpanPiecesKeepTheirs) {
  const TokenTree own = TokenTree::ident("x", Span::input(5));
  EXPECT_EQ(show(quote("f(#x, #name)::g", {{"x", own}, {"name", "n"}}), true),
            "f ( x@5 , n ) :: g");
  // Only the name given as text follows the template to span 7; `x` came as a finished token and
  // stays at 5.
  EXPECT_EQ(show(quote("f(#x, #name)::g", {{"x", own}, {"name", "n"}}, at(Span::input(7))), true),
            "f@7 (@7 x@5 ,@7 n@7 ) :@7:@7 g@7");

  // Both delimiters of a template group carry the template's span.
  TokenStream group = quote("(x)", at(Span::input(9)));
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].span_close(), Span::input(9));
  EXPECT_EQ(group[0].span(), Span::input(9));
  EXPECT_EQ(quote("'a", at(Span::mixed_site()))[1].span(), Span::mixed_site());
}

TEST(Quote, MalformedTemplatesAreInternalErrors) {
  const TokenStream one;
  // In `{ #one }}` the hole fills with nothing and the group closes properly; it is the second
  // `}`, met with no group open, that is refused.
  const char* templates[] = {
      "( a",       "a )", "( ]",   "{ #one }}",  "#missing", "\"unterminated",
      "r#\"raw\"", "'",   "a ` b", "x \xC3\xA9",
  };
  for (const char* tmpl : templates) {
    EXPECT_THROW(quote(tmpl, {{"one", one}}), syntax::InternalError) << tmpl;
  }
  try {
    quote("f(]");
    FAIL();
  } catch (const syntax::InternalError& e) {
    EXPECT_NE(e.message.find("`f(]` at 3"), std::string::npos) << e.message;
  }
}

TEST(Quote, DeepTemplateNestingIsRefused) {
  // At most 32 groups may be open, so the 33rd `(` throws before any `)` is read.
  std::string deep(40, '(');
  deep += std::string(40, ')');
  EXPECT_THROW(quote(deep), syntax::InternalError);
  std::string fine(20, '[');
  fine += std::string(20, ']');
  // Each closed group folds into one tree inside its parent, which leaves a single token at the
  // top.
  EXPECT_EQ(quote(fine).size(), 1u);
}

TEST(FormatIdent, NumberedNamesOutliveTheirPrefix) {
  tokens::PlainHost host;
  syntax::Tree tree;
  // The prefixes are temporaries that die with their statements, so the checks below read the
  // names after the prefixes are gone.
  TokenTree arg = format_ident(host, std::string("__arg"), 3, Span::input(4));
  syntax::Node* life = format_lifetime(tree, host, std::string("life"), 10, Span::input(2));
  EXPECT_EQ(arg.text(), "__arg3");
  EXPECT_EQ(arg.span(), Span::input(4));
  EXPECT_EQ(syntax::dump(*life), "(Lifetime ' life10)");
  EXPECT_TRUE(life->children[0].token().joint());
  EXPECT_EQ(life->children[1].token().span(), Span::input(2));
  EXPECT_EQ(show(quote("&'a #a", {{"a", arg}})), "& 'a __arg3");
}

}  // namespace
}  // namespace quorel::builder
