// The character classes of Rust source text and UTF-8 decoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorel::hosts::source {

// Identifier characters as rustc classifies them (`_`, ASCII letters and
// XID_Start; XID_Continue for the rest of an identifier).
bool is_ident_start(char32_t c);
bool is_ident_continue(char32_t c);

// Whether char::escape_debug writes `c` as a `\u{..}` escape (control,
// unassigned, private-use, separator and grapheme-extending characters).
bool debug_escaped(char32_t c);

// Rust's whitespace: Pattern_White_Space.
inline bool is_whitespace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

struct Decoded {
  char32_t ch;    // the code point, or 0 at the end of the text
  size_t length;  // bytes it occupies; 0 at the end of the text
};

// The code point at `at` of text already known to be valid UTF-8.
inline Decoded decode_utf8(std::string_view text, size_t at) {
  if (at >= text.size()) return {0, 0};
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xE0) return {char32_t((b0 & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
  if (b0 < 0xF0) {
    return {char32_t((b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)), 3};
  }
  return {char32_t((b0 & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
                   (byte(3) & 0x3F)),
          4};
}

// The offset of the first byte that is not part of valid UTF-8, or npos.
size_t invalid_utf8_at(std::string_view text);

// Appends `c` encoded as UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace quorel::hosts::source
