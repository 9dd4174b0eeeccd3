#include "receiver/format_captures.h"

#include <cstddef>
#include <cstdint>

namespace quorel::receiver {

namespace {

// Codes beyond Unicode for the two ways a read can stop.
constexpr uint32_t kEndOfString = 0xFFFFFFFFu;
constexpr uint32_t kBadEscape = 0xFFFFFFFEu;

// One character of the string's value and the source bytes that wrote it.
struct Char {
  uint32_t code;
  size_t begin;
  size_t end;
};

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t hex_value(char c) {
  if (c <= '9') return uint32_t(c - '0');
  return uint32_t((c | 0x20) - 'a' + 10);
}

// What `char::is_whitespace` accepts: the format parser skips it before `}`.
bool is_space(uint32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Names are identifiers. Any other non-ASCII character is taken as part of
// a name: it only decides where a name ends, and a name that runs into one
// the compiler does not accept is an error either way.
bool is_name_start(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return c <= 0x10FFFF && !is_space(c);
}

bool is_digit(uint32_t c) {
  return c >= '0' && c <= '9';
}

bool is_name_continue(uint32_t c) {
  return is_name_start(c) || is_digit(c);
}

bool is_align(uint32_t c) {
  return c == '<' || c == '^' || c == '>';
}

// The value of a literal's body, read as the compiler unescapes it.
class Chars {
 public:
  Chars(std::string_view body, bool raw) : body_(body), raw_(raw) {}

  // The character written at source offset `at`.
  Char at(size_t at) const {
    const size_t begin = at;
    // A line continuation writes nothing: the character is the next one.
    while (!raw_ && at + 1 < body_.size() && body_[at] == '\\' &&
           (body_[at + 1] == '\n' || body_[at + 1] == '\r')) {
      at += 1;
      while (at < body_.size() &&
             (body_[at] == ' ' || body_[at] == '\t' || body_[at] == '\n' || body_[at] == '\r')) {
        ++at;
      }
    }
    if (at >= body_.size()) return Char{kEndOfString, begin, at};
    if (raw_ || body_[at] != '\\') return utf8(begin, at);
    return escape(begin, at);
  }

 private:
  Char utf8(size_t begin, size_t at) const {
    const auto lead = static_cast<unsigned char>(body_[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > body_.size()) return Char{0xFFFD, begin, at + 1};
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(body_[at + i]);
      if ((next & 0xC0) != 0x80) return Char{0xFFFD, begin, at + 1};
      code = code << 6 | (next & 0x3F);
    }
    return Char{code, begin, at + length};
  }

  // `\n`, `\x7b`, `\u{7b}`, ...; `at` is the backslash.
  Char escape(size_t begin, size_t at) const {
    if (at + 1 >= body_.size()) return Char{kBadEscape, begin, at + 1};
    switch (body_[at + 1]) {
      case 'n':
        return Char{'\n', begin, at + 2};
      case 'r':
        return Char{'\r', begin, at + 2};
      case 't':
        return Char{'\t', begin, at + 2};
      case '0':
        return Char{0, begin, at + 2};
      case '\\':
      case '\'':
      case '"':
        return Char{uint32_t(body_[at + 1]), begin, at + 2};
      case 'x':
        if (at + 3 < body_.size() && is_hex(body_[at + 2]) && is_hex(body_[at + 3])) {
          return Char{hex_value(body_[at + 2]) << 4 | hex_value(body_[at + 3]), begin, at + 4};
        }
        return Char{kBadEscape, begin, at + 2};
      case 'u':
        return unicode_escape(begin, at);
      default:
        return Char{kBadEscape, begin, at + 2};
    }
  }

  // `\u{...}`: up to six hex digits, with underscores between them.
  Char unicode_escape(size_t begin, size_t at) const {
    size_t i = at + 2;
    if (i >= body_.size() || body_[i] != '{') return Char{kBadEscape, begin, i};
    uint32_t code = 0;
    size_t digits = 0;
    for (++i; i < body_.size() && body_[i] != '}'; ++i) {
      if (body_[i] == '_') continue;
      if (!is_hex(body_[i]) || ++digits > 6) return Char{kBadEscape, begin, i};
      code = code << 4 | hex_value(body_[i]);
    }
    if (i >= body_.size() || digits == 0 || code > 0x10FFFF) return Char{kBadEscape, begin, i};
    return Char{code, begin, i + 1};
  }

  std::string_view body_;
  bool raw_;
};

// A name read from the format string: its source bytes, and whether it is
// exactly `self`.
struct Name {
  bool found = false;
  bool is_self = false;
  size_t begin = 0;
  size_t end = 0;
};

// Reads a format string the way the compiler's format parser does, far
// enough to find the names in it, and reports each `self` among the
// placeholders' arguments and `$` parameters by its source bytes.
template <typename OnSelf>
class FormatScanner {
 public:
  FormatScanner(const Chars& chars, OnSelf& on_self) : chars_(chars), on_self_(on_self) {}

  // False when the string is not a well-formed format string.
  bool scan() {
    for (;;) {
      const Char c = chars_.at(pos_);
      if (c.code == kEndOfString) return true;
      if (c.code == kBadEscape) return false;
      pos_ = c.end;
      if (c.code == '{') {
        if (!consume('{') && !placeholder()) return false;
      } else if (c.code == '}') {
        if (!consume('}')) return false;
      }
    }
  }

 private:
  // After `{`: argument, whitespace, `:` and format_spec, whitespace, `}`.
  bool placeholder() {
    if (is_digit(peek())) {
      integer();
    } else {
      report(name());
    }
    skip_spaces();
    if (consume(':')) format_spec();
    skip_spaces();
    return consume('}');
  }

  // [[fill]align][sign]['#']['0'][width]['.' precision][type]
  void format_spec() {
    const Char fill = chars_.at(pos_);
    if (fill.code != kEndOfString && fill.code != kBadEscape &&
        is_align(chars_.at(fill.end).code)) {
      pos_ = fill.end;
    }
    if (is_align(peek())) advance();
    if (!consume('+')) consume('-');
    consume('#');
    // `0$` is the width parameter 0, not the zero flag.
    const bool width_is_zero = consume('0') && consume('$');
    if (!width_is_zero) count();
    if (consume('.') && !consume('*')) count();
    if (consume('x') || consume('X')) {
      consume('?');
    } else if (!consume('?')) {
      name();
    }
  }

  // A width or precision: a number, a number or a name before `$`, or none.
  void count() {
    if (is_digit(peek())) {
      integer();
      consume('$');
      return;
    }
    const size_t start = pos_;
    const Name parameter = name();
    if (parameter.found && consume('$')) {
      report(parameter);
    } else {
      pos_ = start;
    }
  }

  Name name() {
    const Char first = chars_.at(pos_);
    if (!is_name_start(first.code)) return Name{};
    static constexpr char kSelf[] = "self";
    Name n{true, first.code == 's', first.begin, first.end};
    size_t length = 1;
    pos_ = first.end;
    for (Char c = chars_.at(pos_); is_name_continue(c.code); c = chars_.at(pos_)) {
      n.is_self = n.is_self && length < 4 && c.code == uint32_t(kSelf[length]);
      ++length;
      n.end = pos_ = c.end;
    }
    n.is_self = n.is_self && length == 4;
    return n;
  }

  void report(const Name& n) {
    if (n.is_self) on_self_(n.begin, n.end);
  }

  void integer() {
    while (is_digit(peek())) advance();
  }

  void skip_spaces() {
    while (is_space(peek())) advance();
  }

  uint32_t peek() const { return chars_.at(pos_).code; }
  void advance() { pos_ = chars_.at(pos_).end; }
  bool consume(uint32_t code) {
    const Char c = chars_.at(pos_);
    if (c.code != code) return false;
    pos_ = c.end;
    return true;
  }

  const Chars& chars_;
  OnSelf& on_self_;
  size_t pos_ = 0;
};

template <typename OnSelf>
bool scan_format_string(const Chars& chars, OnSelf on_self) {
  return FormatScanner<OnSelf>(chars, on_self).scan();
}

// Where a string literal's body lies in its source text.
struct StringBody {
  std::string_view text;
  size_t offset;
  bool raw;
};

// The body of `"..."` or `r#"..."#`; nothing for other literals, a suffix
// included.
std::optional<StringBody> string_body(std::string_view literal) {
  size_t open = 1;
  size_t hashes = 0;
  const bool raw = !literal.empty() && literal[0] == 'r';
  if (raw) {
    while (open < literal.size() && literal[open] == '#') ++open;
    hashes = open - 1;
    ++open;
  }
  const size_t close_length = 1 + hashes;
  if (open > literal.size() || literal[open - 1] != '"' || literal.size() < open + close_length) {
    return std::nullopt;
  }
  const size_t close = literal.size() - close_length;
  if (literal[close] != '"') return std::nullopt;
  for (size_t i = close + 1; i < literal.size(); ++i) {
    if (literal[i] != '#') return std::nullopt;
  }
  return StringBody{literal.substr(open, close - open), open, raw};
}

}  // namespace

std::optional<std::string> rename_self_captures(std::string_view literal) {
  const std::optional<StringBody> body = string_body(literal);
  if (!body) return std::nullopt;
  // Most strings cannot name `self`: they do not spell it, and escape nothing.
  if (body->text.find("self") == std::string_view::npos &&
      (body->raw || body->text.find('\\') == std::string_view::npos)) {
    return std::nullopt;
  }
  const Chars chars(body->text, body->raw);
  size_t count = 0;
  if (!scan_format_string(chars, [&count](size_t, size_t) { ++count; }) || count == 0) {
    return std::nullopt;
  }
  std::string renamed;
  renamed.reserve(literal.size() + 2 * count);
  size_t copied = 0;
  scan_format_string(chars, [&](size_t begin, size_t end) {
    renamed.append(literal.substr(copied, body->offset + begin - copied));
    renamed.append("__self");
    copied = body->offset + end;
  });
  renamed.append(literal.substr(copied));
  return renamed;
}

}  // namespace quorel::receiver
