// The checks rustc makes of a quoted literal's contents when it lexes it:
// escapes, characters that must be escaped, and what each kind may hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorel::hosts::source {

enum class QuotedKind { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

struct LiteralProblem {
  std::string message;
  size_t offset;  // in the source text
};

// `body` is the text between the quotes; it starts at `body_offset` of the
// source and its literal at `literal_offset`. A CR directly before a LF is
// a line break, not a bare CR.
std::optional<LiteralProblem> check_quoted(std::string_view body, size_t body_offset,
                                           size_t literal_offset, QuotedKind kind);

// `c` as rustc shows a character in a message: printable ASCII as itself,
// anything else escaped (`\n`, `\u{20ac}`).
std::string shown_char(char32_t c);

}  // namespace quorel::hosts::source
