/*
 * Checks the text between a literal's quotes and returns the first problem, as a message with its
 * place in the source, or nothing. check_quoted turns the literal's kind into flags and runs one
 * of three walks on a fresh checker: raw, single character or string. The walks share one cursor,
 * which next() moves a whole decoded character at a time. On a backslash the last two walks pass
 * control to the escape methods, which go on from that cursor.
 */
#include "hosts/source/escapes.h"

#include <cstdio>

#include "hosts/source/unicode.h"

namespace quorel::hosts::source {

namespace {

struct Mode {
  bool single_quoted;  // a character or byte literal: exactly one unit
  bool bytes;          // ASCII only, `\x` up to FF, no `\u`
  bool c_string;       // no NUL, `\x` up to FF, `\u` allowed
  bool raw;            // no escapes at all
};

Mode mode_of(QuotedKind kind) {
  switch (kind) {
    case QuotedKind::Char:
      return {true, false, false, false};
    case QuotedKind::Byte:
      return {true, true, false, false};
    case QuotedKind::Str:
      return {false, false, false, false};
    case QuotedKind::ByteStr:
      return {false, true, false, false};
    case QuotedKind::CStr:
      return {false, false, true, false};
    case QuotedKind::RawStr:
      return {false, false, false, true};
    case QuotedKind::RawByteStr:
      return {false, true, false, true};
    case QuotedKind::RawCStr:
      return {false, false, true, true};
  }
  return {};
}

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

constexpr const char* kNulInCString = "null characters in C string literals are not supported";

// Walks one literal body, reporting the first problem.
class BodyChecker {
 public:
  BodyChecker(std::string_view body, size_t body_offset, Mode mode)
      : body_(body), base_(body_offset), mode_(mode) {}

  std::optional<LiteralProblem> check_raw() {
    while (!at_end()) {
      size_t here = at_;
      char32_t c = next();
      // peek() gives 0 at the end of the body, so a CR as the last character counts as bare too.
      // The LF of a CR LF pair is read as an ordinary character on the next turn.
      if (c == '\r' && peek() != '\n') return problem("bare CR not allowed in raw string", here);
      if (mode_.bytes && c >= 0x80) {
        return problem("non-ASCII character in raw byte string literal", here);
      }
      if (mode_.c_string && c == 0) return problem(kNulInCString, here);
    }
    return std::nullopt;
  }

  // Reads one unit, either a character or a whole escape, and then requires the end of the body.
  // The CR LF branch has to come before the one for a lone CR, or that line break would be
  // reported as `\r` instead of `\n`.
  std::optional<LiteralProblem> check_single(size_t literal_offset) {
    if (at_end()) return problem("empty character literal", 0);
    size_t here = at_;
    char32_t c = next();
    if (c == '\\') {
      if (auto p = escape(here)) return p;
    } else if (c == '\r' && peek() == '\n') {
      next();
      return must_be_escaped('\n', here);
    } else if (c == '\n' || c == '\t' || c == '\'') {
      return must_be_escaped(c, here);
    } else if (c == '\r') {
      return problem("character constant must be escaped: `\\r`", here);
    } else if (mode_.bytes && c >= 0x80) {
      return problem("non-ASCII character in byte literal", here);
    }
    if (!at_end()) {
      // Built without problem(), because literal_offset is already an offset in the source and
      // adding base_ would shift it.
      return LiteralProblem{"character literal may only contain one codepoint", literal_offset};
    }
    return std::nullopt;
  }

  std::optional<LiteralProblem> check_string() {
    while (!at_end()) {
      size_t here = at_;
      char32_t c = next();
      if (c == '\\') {
        // A line continuation is tried before escape(), which would reject a line break as an
        // unknown escape. A backslash before a lone CR is not a continuation and does end up
        // there.
        if (peek() == '\n' || (peek() == '\r' && peek_second() == '\n')) {
          skip_continuation();
          continue;
        }
        if (auto p = escape(here)) return p;
      } else if (c == '\r' && peek() != '\n') {
        return problem("bare CR not allowed in string, use `\\r` instead", here);
      } else if (mode_.bytes && c >= 0x80) {
        return problem("non-ASCII character in byte string literal", here);
      } else if (mode_.c_string && c == 0) {
        return problem(kNulInCString, here);
      }
    }
    return std::nullopt;
  }

 private:
  bool at_end() const { return at_ >= body_.size(); }
  char32_t peek() const { return at_end() ? 0 : decode_utf8(body_, at_).ch; }
  char32_t peek_second() const {
    if (at_end()) return 0;
    size_t after = at_ + decode_utf8(body_, at_).length;
    return after >= body_.size() ? 0 : decode_utf8(body_, after).ch;
  }
  char32_t next() {
    Decoded d = decode_utf8(body_, at_);
    at_ += d.length;
    return d.ch;
  }
  LiteralProblem problem(std::string message, size_t at) const {
    return LiteralProblem{std::move(message), base_ + at};
  }
  LiteralProblem must_be_escaped(char32_t c, size_t at) const {
    return problem(std::string(mode_.bytes ? "byte" : "character") +
                       " constant must be escaped: `" + shown_char(c) + "`",
                   at);
  }

  // A backslash, a line break and the ASCII whitespace after it.
  void skip_continuation() {
    while (!at_end()) {
      // Comparing bytes instead of decoded characters works because ASCII values never occur
      // inside a multi-byte UTF-8 sequence.
      char c = body_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
    }
  }

  // The escape whose backslash is at `start`; the backslash is consumed.
  std::optional<LiteralProblem> escape(size_t start) {
    // Kept apart from `start` so that an unknown escape is reported at the character after the
    // backslash, not at the backslash.
    size_t here = at_;
    char32_t c = next();
    switch (c) {
      case '"':
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
        return std::nullopt;
      case '0':
        if (mode_.c_string) return problem(kNulInCString, start);
        return std::nullopt;
      case 'x':
        return hex_escape(start);
      case 'u':
        return unicode_escape(start);
      default:
        return problem(
            std::string(mode_.bytes ? "unknown byte escape: `" : "unknown character escape: `") +
                shown_char(c) + "`",
            here);
    }
  }

  std::optional<LiteralProblem> hex_escape(size_t start) {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
      if (at_end()) return problem("numeric character escape is too short", start);
      size_t here = at_;
      char32_t c = next();
      int digit = hex_value(c);
      if (digit < 0) {
        return problem("invalid character in numeric character escape: `" + shown_char(c) + "`",
                       here);
      }
      value = value * 16 + digit;
    }
    // Characters and plain strings stop at ASCII: `\x7F` is 7 * 16 + 15 = 127 and passes, `\x80`
    // is 128 and does not.
    if (!mode_.bytes && !mode_.c_string && value > 0x7F) {
      return problem("out of range hex escape", start);
    }
    if (mode_.c_string && value == 0) return problem(kNulInCString, start);
    return std::nullopt;
  }

  // Reads up to the closing brace before judging the value, so a missing brace or a wrong
  // character is reported ahead of a bad length, a byte literal or an invalid code point. The
  // first digit is read outside the loop because a leading `_` or an immediate `}` is an error,
  // while both are accepted later.
  std::optional<LiteralProblem> unicode_escape(size_t start) {
    if (peek() != '{' || at_end()) return problem("incorrect unicode escape sequence", start);
    next();
    if (at_end()) return problem("unterminated unicode escape", start);
    size_t here = at_;
    char32_t first = next();
    if (first == '_') return problem("invalid start of unicode escape: `_`", here);
    if (first == '}') return problem("empty unicode escape", start);
    if (hex_value(first) < 0) {
      return problem("invalid character in unicode escape: `" + shown_char(first) + "`", here);
    }
    uint32_t value = static_cast<uint32_t>(hex_value(first));
    int digits = 1;
    while (true) {
      if (at_end()) return problem("unterminated unicode escape", start);
      here = at_;
      char32_t c = next();
      if (c == '_') continue;
      if (c == '}') break;
      int digit = hex_value(c);
      if (digit < 0) {
        return problem("invalid character in unicode escape: `" + shown_char(c) + "`", here);
      }
      if (++digits <= 6) value = value * 16 + static_cast<uint32_t>(digit);
    }
    if (digits > 6) return problem("overlong unicode escape", start);
    if (mode_.bytes) return problem("unicode escape in byte string", start);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return problem("invalid unicode character escape", start);
    }
    if (mode_.c_string && value == 0) return problem(kNulInCString, start);
    return std::nullopt;
  }

  std::string_view body_;
  size_t base_;
  Mode mode_;
  size_t at_ = 0;
};

}  // namespace

std::optional<LiteralProblem> check_quoted(std::string_view body, size_t body_offset,
                                           size_t literal_offset, QuotedKind kind) {
  Mode mode = mode_of(kind);
  BodyChecker checker(body, body_offset, mode);
  if (mode.raw) return checker.check_raw();
  if (mode.single_quoted) return checker.check_single(literal_offset);
  return checker.check_string();
}

std::string shown_char(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
  switch (c) {
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    default:
      break;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  return buffer;
}

}  // namespace quorel::hosts::source
