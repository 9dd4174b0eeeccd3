// Rust's keywords, as the grammar tells them from identifiers: one table,
// keywords.def, with what the grammar asks of each word.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorel::syntax {

namespace keyword {
// The properties of a word of keywords.def, as bits (its header says what
// each means).
enum Property : uint8_t {
  Reserved = 1,
  BeginsExpr = 2,
  PathSegment = 4,
  Since2018 = 8,
  AfterDefault = 16,
};
}  // namespace keyword

// The properties of `text` as a keyword of keywords.def, or none. The caller
// rules out raw identifiers, which are never keywords.
unsigned keyword_properties(std::string_view text);

// Strict and reserved keywords of the 2018+ editions (`async`, `await`,
// `dyn`, `try` included; `gen` is not).
inline bool is_reserved_keyword(std::string_view text) {
  return keyword_properties(text) & keyword::Reserved;
}

}  // namespace quorel::syntax
