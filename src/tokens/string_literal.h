// The one way a text is written as a Rust string literal, for every
// literal the system makes (compile-error messages, doc attributes).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorel::tokens {

// Writes the byte at `at` of `text` as a literal holds it, when no escape of
// its own is needed: control bytes as `\xNN`, every other byte as it is.
// Returns the bytes it took.
inline size_t append_plain_or_hex(std::string_view text, size_t at, std::string& out) {
  auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7f) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
    out += buffer;
  } else {
    out += static_cast<char>(c);
  }
  return 1;
}

// `text` as the source of a string literal, quotes included: `"`, `\`, NUL,
// tab, CR and LF as their escapes (`\"`, `\\`, `\0`, `\t`, `\r`, `\n`);
// `other(text, at, out)` writes what starts at any other byte and returns
// how many bytes it took (at least one), so that a caller may write whole
// characters its own way.
template <typename Other>
std::string string_literal(std::string_view text, Other other) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  size_t at = 0;
  while (at < text.size()) {
    switch (text[at]) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        at += other(text, at, out);
        continue;
    }
    ++at;
  }
  out += '"';
  return out;
}

inline std::string string_literal(std::string_view text) {
  return string_literal(text, append_plain_or_hex);
}

}  // namespace quorel::tokens
