/*
 * Checks the keyword lookup from both sides, with words that must have a property and words that
 * must not. The first test asks for the Reserved bit through is_reserved_keyword, the second for
 * the other bits through keyword_properties. The lists are written out here, independent of
 * keywords.def, so a listed word dropped from the table fails.
 */
#include "syntax/keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorel::syntax {
namespace {

TEST(Keywords, EveryReservedWordAndNothingElse) {
  for (const char* word :
       {"Self",  "abstract", "as",     "async",  "await",  "become",  "box",      "break",
        "const", "continue", "crate",  "do",     "dyn",    "else",    "enum",     "extern",
        "false", "final",    "fn",     "for",    "if",     "impl",    "in",       "let",
        "loop",  "macro",    "match",  "mod",    "move",   "mut",     "override", "priv",
        "pub",   "ref",      "return", "self",   "static", "struct",  "super",    "trait",
        "true",  "try",      "type",   "typeof", "unsafe", "unsized", "use",      "virtual",
        "where", "while",    "yield"}) {
    EXPECT_TRUE(is_reserved_keyword(word)) << word;
    // One letter more or less, or another case, is an identifier.
    std::string w = word;
    EXPECT_FALSE(is_reserved_keyword(w + "s")) << w;
    EXPECT_FALSE(is_reserved_keyword(w.substr(0, w.size() - 1))) << w;
    // Flips the ASCII case bit, so `as` becomes `aS`. Length and first letter stay the same, so
    // the lookup lands in the keyword's own bucket and only the text compare can reject it.
    w.back() = static_cast<char>(w.back() ^ 0x20);
    EXPECT_FALSE(is_reserved_keyword(w)) << w;
  }
  // Any first byte, at any length, is looked up safely.
  for (const char* word : {"", "a", "gen", "union", "auto", "SELF", "Super", "r#fn", "_",
                           "\xff"
                           "abcdefg",
                           "~~~~~~~~",
                           "\x01"
                           "b",
                           "0continue"}) {
    // Lengths outside 2 to 8 return early; for the rest the bucket index is masked to 0..63, so a
    // first byte of 0xff gives 190 & 63 = 62.
    EXPECT_FALSE(is_reserved_keyword(word)) << word;
  }
}

// The words of each property other than Reserved, and a word without it.
TEST(Keywords, PropertiesAreTheGrammarsSets) {
  struct Case {
    keyword::Property property;
    std::vector<std::string> words;
    const char* without;
  };
  const Case cases[] = {
      {keyword::PathSegment, {"self", "Self", "super", "crate"}, "mod"},
      {keyword::Since2018, {"async", "await", "dyn", "try"}, "gen"},
      {keyword::AfterDefault,
       {"fn", "const", "type", "impl", "unsafe", "async", "extern", "safe"},
       "static"},
      {keyword::BeginsExpr,
       {"true",  "false",    "self",  "Self",   "super", "crate",  "if",   "match",
        "loop",  "while",    "for",   "unsafe", "async", "const",  "move", "return",
        "break", "continue", "yield", "become", "let",   "static", "try"},
       "else"},
  };
  for (const Case& c : cases) {
    for (const std::string& word : c.words) {
      // Tests one bit, as a word can have several: `async` is in three of these lists.
      EXPECT_TRUE(keyword_properties(word) & c.property) << word;
    }
    // Other bits may be set: `static` lacks AfterDefault but has BeginsExpr.
    EXPECT_FALSE(keyword_properties(c.without) & c.property) << c.without;
  }
  // `safe` is a weak keyword: no identifier is reserved for it.
  EXPECT_FALSE(is_reserved_keyword("safe"));
}

}  // namespace
}  // namespace quorel::syntax
