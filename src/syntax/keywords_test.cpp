/*
 * Checks the keyword lookup from both sides: each listed word must be accepted, and near misses of
 * it, plus a few hand-picked words, rejected.
 */
#include "syntax/keywords.h"

#include <gtest/gtest.h>

#include <string>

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
    // Holds only while no listed word is another with one letter added; `type` and `typeof` differ
    // by two.
    EXPECT_FALSE(is_reserved_keyword(w + "s")) << w;
    EXPECT_FALSE(is_reserved_keyword(w.substr(0, w.size() - 1))) << w;
    // Bit 0x20 is the ASCII case bit: `fn` becomes `fN`. This edits `w` in place, so it comes
    // last.
    w.back() = static_cast<char>(w.back() ^ 0x20);
    EXPECT_FALSE(is_reserved_keyword(w)) << w;
  }
  // `union` and `auto` are only contextual in Rust.
  for (const char* word : {"", "a", "gen", "union", "auto", "SELF", "Super", "r#fn", "_"}) {
    EXPECT_FALSE(is_reserved_keyword(word)) << word;
  }
}

}  // namespace
}  // namespace quorel::syntax
