// Attributes and visibility.
#include <gtest/gtest.h>

#include "syntax/grammar.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::syntax {
namespace {

using testing::Entry;
using testing::Outcome;
using testing::parse_text;

// Each source is read by one entry point, then compared twice: the tree it built and the tokens it
// left. Arguments stay as raw tokens under AttrBody, so `all(a, b)` shows as `(all (a , b))` and
// not as parsed paths. The inner-attribute case stops at `#[z]`, which has no `!`, and leaves it
// unread.
TEST(AttrGrammar, AttributesKeepTheirArgumentsRaw) {
  const std::tuple<Entry, const char*, const char*, const char*> cases[] = {
      {Entry::OuterAttrs,
       "#[inline] #[doc = \"x\"] #[cfg(all(a, b))] #[unsafe(no_mangle)] #[rustfmt::skip] #[a = "
       "b!(c)] fn",
       "(Verbatim (Attr # (AttrBody (Path (PathSegment inline)))) (Attr # (AttrBody (Path"
       " (PathSegment doc)) = \"x\")) (Attr # (AttrBody (Path (PathSegment cfg)) (all (a , b))))"
       " (Attr # (AttrBody (Path (PathSegment unsafe)) (no_mangle))) (Attr # (AttrBody (Path"
       " (PathSegment rustfmt) : : (PathSegment skip)))) (Attr # (AttrBody (Path (PathSegment a))"
       " = b ! (c))))",
       "fn"},
      {Entry::InnerAttrs, "#![allow(x)] #![doc = \"y\"] #[z]",
       "(Verbatim (Attr # ! (AttrBody (Path (PathSegment allow)) (x))) (Attr # ! (AttrBody (Path"
       " (PathSegment doc)) = \"y\")))",
       "# [z]"},
      {Entry::OuterAttrs, "#[«a::b»(x)]",
       "(Verbatim (Attr # (AttrBody (Path (PathSegment a) : : (PathSegment b)) (x))))", ""},
      {Entry::OuterAttrs, "x", "(Verbatim)", "x"},
  };
  for (const auto& [entry, source, tree, rest] : cases) {
    SCOPED_TRACE(source);
    Outcome out = parse_text(source, entry);
    EXPECT_EQ(out.tree, tree);
    testing::expect_clean_read(out, rest);
  }
  // `$m:meta` is read through: the tokens stay, the invisible group goes.
  Outcome meta = parse_text("#[«a = 1»]", Entry::OuterAttrs);
  // The `=` and `1` sit directly under AttrBody, just as they would without the group.
  EXPECT_EQ(meta.tree, "(Verbatim (Attr # (AttrBody (Path (PathSegment a)) = 1)))");
}

// The restriction group is entered only if it starts with `in` or holds exactly one of `crate`,
// `self` and `super`. `(crate::T)` starts with `crate` but has more tokens, so it is left over as
// a type.
TEST(AttrGrammar, Visibility) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"pub", "(Visibility pub)", ""},
      {"pub(crate) fn", "(Visibility pub (VisRestriction crate))", "fn"},
      {"pub(self)", "(Visibility pub (VisRestriction self))", ""},
      {"pub(super)", "(Visibility pub (VisRestriction super))", ""},
      {"pub(in crate::a)",
       "(Visibility pub (VisRestriction in (Path (PathSegment crate) : : (PathSegment a))))", ""},
      // In a tuple struct field, `pub (T)` is `pub` and a type, as rustc reads it.
      {"pub (T)", "(Visibility pub)", "(T)"},
      {"pub(crate::T)", "(Visibility pub)", "(crate : : T)"},
      {"«pub(crate)» fn", "(Visibility pub (VisRestriction crate))", "fn"},
  };
  for (const auto& [source, tree, rest] : cases) {
    SCOPED_TRACE(source);
    Outcome out = parse_text(source, Entry::Visibility);
    EXPECT_EQ(out.tree, tree);
    testing::expect_clean_read(out, rest);
  }
  // Having no visibility is a normal result, which must stay distinct from a failed read.
  EXPECT_EQ(parse_text("fn", Entry::Visibility).error, "(null without error)");
}

// Each source breaks at a different step of the attribute or visibility reader. In `#[a(b) c]` the
// group has to be the last thing before the bracket closes; in `pub(in)` the word `in` is enough
// to enter the group, so the error comes from the path that should follow.
TEST(AttrGrammar, Errors) {
  testing::expect_errors({
      {Entry::OuterAttrs, "#![x]", "an inner attribute is not permitted here"},
      {Entry::OuterAttrs, "#[a b]", "expected `=`, `(`, `[`, `{` or `]`"},
      {Entry::OuterAttrs, "#[a = ]", "expected attribute value"},
      {Entry::OuterAttrs, "#[a(b) c]", "expected `]`"},
      {Entry::OuterAttrs, "#[]", "expected identifier"},
      {Entry::Visibility, "pub(in)", "expected identifier"},
  });
}

}  // namespace
}  // namespace quorel::syntax
