/*
 * Tells whether a word is reserved in Rust, by exact and case-sensitive spelling. The length and
 * then the first letter pick a branch, which leaves at most two words to compare in full. Because
 * `same` relies on that length, a new keyword must be placed under its own size and letter; under
 * a wrong one it would never match, or the comparison could read past the text. Only the spelling
 * is seen, so callers deal with raw identifiers themselves.
 */
#include "syntax/keywords.h"

#include <cstring>

namespace quorel::syntax {

namespace {
// `text` spells `keyword`, whose length the caller has already matched: a
// fixed-size comparison the compiler turns into a few loads.
template <size_t N>
bool same(std::string_view text, const char (&keyword)[N]) {
  // `N` counts the terminating null, so for "as" it is 3 and two bytes are compared. The text
  // itself needs no terminator.
  return std::memcmp(text.data(), keyword, N - 1) == 0;
}
}  // namespace

// The parser asks this several times per token, so the words are told apart
// by length and first letter before any text is compared.
bool is_reserved_keyword(std::string_view text) {
  // Empty text goes to `default`, so `text[0]` is read only when there are at least two
  // characters.
  switch (text.size()) {
    case 2:
      switch (text[0]) {
        case 'a':
          return same(text, "as");
        case 'd':
          return same(text, "do");
        case 'f':
          return same(text, "fn");
        case 'i':
          return same(text, "if") || same(text, "in");
        default:
          return false;
      }
    case 3:
      switch (text[0]) {
        case 'b':
          return same(text, "box");
        case 'd':
          return same(text, "dyn");
        case 'f':
          return same(text, "for");
        case 'l':
          return same(text, "let");
        case 'm':
          return same(text, "mod") || same(text, "mut");
        case 'p':
          return same(text, "pub");
        case 'r':
          return same(text, "ref");
        case 't':
          return same(text, "try");
        case 'u':
          return same(text, "use");
        default:
          return false;
      }
    case 4:
      switch (text[0]) {
        case 'S':
          // `Self`, `self`, `super` and `crate` count as reserved although a path segment may be
          // named so; `is_segment_ident` has to admit them separately.
          return same(text, "Self");
        case 'e':
          return same(text, "else") || same(text, "enum");
        case 'i':
          return same(text, "impl");
        case 'l':
          return same(text, "loop");
        case 'm':
          return same(text, "move");
        case 'p':
          return same(text, "priv");
        case 's':
          return same(text, "self");
        case 't':
          return same(text, "true") || same(text, "type");
        default:
          return false;
      }
    case 5:
      switch (text[0]) {
        case 'a':
          return same(text, "async") || same(text, "await");
        case 'b':
          return same(text, "break");
        case 'c':
          return same(text, "const") || same(text, "crate");
        case 'f':
          return same(text, "false") || same(text, "final");
        case 'm':
          return same(text, "macro") || same(text, "match");
        case 's':
          return same(text, "super");
        case 't':
          return same(text, "trait");
        case 'w':
          return same(text, "where") || same(text, "while");
        case 'y':
          return same(text, "yield");
        default:
          return false;
      }
    case 6:
      switch (text[0]) {
        case 'b':
          return same(text, "become");
        case 'e':
          return same(text, "extern");
        case 'r':
          return same(text, "return");
        case 's':
          return same(text, "static") || same(text, "struct");
        case 't':
          // Reserved without opening any type, which is why the parser answers `typeof` with
          // `expected type`.
          return same(text, "typeof");
        case 'u':
          return same(text, "unsafe");
        default:
          return false;
      }
    case 7:
      switch (text[0]) {
        case 'u':
          return same(text, "unsized");
        case 'v':
          return same(text, "virtual");
        default:
          return false;
      }
    case 8:
      switch (text[0]) {
        case 'a':
          return same(text, "abstract");
        case 'c':
          return same(text, "continue");
        case 'o':
          return same(text, "override");
        default:
          return false;
      }
    // `_` has length one and ends up here, so it is not reserved, and code that treats it
    // specially tests for it by itself.
    default:
      return false;
  }
}

}  // namespace quorel::syntax
