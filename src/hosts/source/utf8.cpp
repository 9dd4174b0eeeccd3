/*
 * Finds the first fault in UTF-8 text and encodes single code points. decode_utf8 does not check
 * continuation bytes, so text has to pass invalid_utf8_at before it is decoded.
 */
#include "hosts/source/unicode.h"

namespace quorel::hosts::source {

size_t invalid_utf8_at(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  auto cont = [&](size_t at) {
    return at < n && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  while (i < n) {
    unsigned char b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    // The smallest code point that needs this length: E0 80 AF decodes to 0x2F, below 0x800, so it
    // is overlong.
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, min = 0x10000;
    } else {
      // A stray continuation byte, C0 or C1, which could only start overlong forms, or F5 and up,
      // past U+10FFFF.
      return i;
    }
    // Has to come before decoding, which reads these bytes unchecked. A sequence cut off by the
    // end of the text also stops here.
    for (size_t k = 1; k < length; ++k) {
      if (!cont(i + k)) return i;
    }
    char32_t c = decode_utf8(text, i).ch;
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return i;
    i += length;
  }
  return std::string_view::npos;
}

// U+00E9 becomes C3 A9: the high bits go into the lead byte, the low six into the continuation
// byte.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quorel::hosts::source
