#include "receiver/format_captures.h"

#include <gtest/gtest.h>

#include "receiver/format_macros.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::receiver {
namespace {

TEST(RenameSelfCaptures, RenamesTheNamesTheFormatStringCaptures) {
  struct Case {
    const char* literal;
    const char* renamed;  // null: left as it is
  };
  const Case cases[] = {
      {R"("{self}")", R"("{__self}")"},
      {R"("a {self:?} b {self:#?}")", R"("a {__self:?} b {__self:#?}")"},
      {R"("{self:>8} {self:*^9?} {self:+#010.3e} {self:x?}")",
       R"("{__self:>8} {__self:*^9?} {__self:+#010.3e} {__self:x?}")"},
      // Fill characters that are braces or letters.
      {R"("{self:}>5} {self:{<5} {:s>5}")", R"("{__self:}>5} {__self:{<5} {:s>5}")"},
      // Width and precision parameters.
      {R"("{:self$} {:.self$} {0:>self$.self$} {:0self$} {:1$}")",
       R"("{:__self$} {:.__self$} {0:>__self$.__self$} {:0__self$} {:1$}")"},
      // Whitespace the compiler allows after the argument and before `}`.
      {"\"{self } {self\n:?} {self:? }\"", "\"{__self } {__self\n:?} {__self:? }\""},
      {"\"{self\xE2\x80\x83}\"", "\"{__self\xE2\x80\x83}\""},  // U+2003, an em space
      // Raw strings keep their hashes; escapes in a plain one are read.
      {R"(r"{self}")", R"(r"{__self}")"},
      {R"(r##"{self} "# {{self}}"##)", R"(r##"{__self} "# {{self}}"##)"},
      {R"("\x7bself} {\x73elf} {\u{73}e\u{6C}f:?}")", R"("\x7b__self} {__self} {__self:?}")"},
      {"\"{se\\\n    lf}\"", R"("{__self}")"},
      {R"("\\{self} \"{self}\"")", R"("\\{__self} \"{__self}\"")"},
      {R"(r"\{self}")", R"(r"\{__self}")"},
      // No capture of `self`.
      {R"("{{self}} {{{{self}}}}")", nullptr},
      {R"("{selfish} {self_} {self2} {Self} {selfé} {se} {_self}")", nullptr},
      {R"("{:self} {:s$} {0} {} self {x:self}")", nullptr},
      {R"("no braces at all")", nullptr},
      // Not a well-formed format string: the compiler reports the literal
      // as written, so nothing changes, not even an earlier `{self}`.
      {R"("{self} {self.0}")", nullptr},
      {R"("{self} { self}")", nullptr},
      {R"("{self} {self")", nullptr},
      {R"("{self} }")", nullptr},
      {R"("{self} {self : ?}")", nullptr},
      {R"("{self} \q")", nullptr},
      {R"("{self} \u{110000}")", nullptr},
      {R"("{self} \u{}")", nullptr},
      {R"("{self} \x7")", nullptr},
      // Not a string literal.
      {R"(b"{self}")", nullptr},
      {R"(c"{self}")", nullptr},
      {R"(br"{self}")", nullptr},
      {R"("{self}"suffix)", nullptr},
      {R"(r#"{self}")", nullptr},
      {R"('s')", nullptr},
      {"\"", nullptr},
      {"r", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> renamed = rename_self_captures(c.literal);
    if (c.renamed == nullptr) {
      EXPECT_FALSE(renamed) << c.literal << " became " << renamed.value_or("");
    } else {
      EXPECT_EQ(renamed.value_or("(unchanged)"), c.renamed) << c.literal;
    }
  }
}

TEST(RenameSelfCaptures, ReadsBrokenTextWithoutFault) {
  // Every prefix of strings with escapes and multi-byte characters cut
  // anywhere, as broken input could bring them.
  const std::string texts[] = {
      "\"{self:\\u{1F600}>9} \xF0\x9F\x98\x80 {self:\xC3\xA9^3}\"",
      "\"{self:\\x7b<4} \\\n\\\n {self}\"",
      "r#\"{self:\xFF>2}\"#",
  };
  for (const std::string& text : texts) {
    for (size_t n = 0; n <= text.size(); ++n) rename_self_captures(text.substr(0, n));
    EXPECT_TRUE(rename_self_captures(text)) << text;
  }
}

TEST(FormatStringPosition, FindsTheArgumentAfterTheOperands) {
  struct Case {
    const char* body;
    size_t argument;
    size_t position;
  };
  const Case cases[] = {
      {R"("{self}", x)", 0, 0},
      {R"(out, "{self}")", 1, 2},
      {R"(a < b, "{self}")", 1, 4},
      {R"(f::<A, B>(), "{self}")", 1, 10},
      {R"(<T as Tr<A, B>>::f(), "{self}")", 1, 15},
      {R"(x, f::<fn(A, B) -> C, D>(), "{self}")", 2, 16},
      {R"(a, b)", 2, kNoFormatString},
      {R"(a, b,)", 2, kNoFormatString},
      {R"(a, b, "x" "y")", 2, kNoFormatString},
      {R"()", 0, kNoFormatString},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_string_position(syntax::testing::lex(c.body), c.argument), c.position)
        << c.body;
  }
}

}  // namespace
}  // namespace quorel::receiver
