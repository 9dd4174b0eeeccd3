/*
 * Cuts a template into lexemes in one forward scan: `next` skips whitespace, picks a scanner from
 * the character it finds, and that scanner moves `pos_` past what it reads. Lexeme texts are
 * slices of `source_`, so the template's characters must outlive them. Lookahead goes through
 * `at`, which gives NUL past the end; NUL starts no identifier and is no digit, so those tests
 * need no bounds check. Malformed text ends in `fail`, which throws, so a caller gets no partial
 * lexeme.
 */
#include "builder/template_lexer.h"

#include <array>
#include <string>

#include "syntax/error.h"
#include "tokens/token_text.h"

namespace quorel::builder {

using tokens::Delimiter;
using tokens::Spacing;

namespace {

// Character classes, looked up in one table.
enum : uint8_t { kIdentStart = 1, kDigit = 2, kPunct = 4, kSpace = 8 };

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdentStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdentStart;
  t['_'] = kIdentStart;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  // The characters proc_macro represents as Punct (`'` only inside lifetimes).
  for (char c : tokens::kPunctChars) t[static_cast<uint8_t>(c)] = kPunct;
  for (char c : std::string_view(" \t\n\r")) t[static_cast<uint8_t>(c)] = kSpace;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = make_classes();

// The cast keeps the index in 0 to 255; where `char` is signed, a byte above 127 would otherwise
// index before the table.
uint8_t class_of(char c) {
  return kClasses[static_cast<uint8_t>(c)];
}
bool is_ident_start(char c) {
  return class_of(c) & kIdentStart;
}
bool is_digit(char c) {
  return class_of(c) & kDigit;
}
// Classes are bits, so one mask accepts either: in `a1` the `1` passes here but not in
// `is_ident_start`.
bool is_ident_continue(char c) {
  return class_of(c) & (kIdentStart | kDigit);
}
bool is_space(char c) {
  return class_of(c) & kSpace;
}
bool is_punct_char(char c) {
  return class_of(c) & kPunct;
}

Lexeme delimiter_lexeme(LexemeKind kind, Delimiter d) {
  Lexeme lx;
  lx.kind = kind;
  lx.delimiter = d;
  return lx;
}

}  // namespace

// The offset is where scanning stopped, not where the lexeme began; for an unterminated string
// that is the end of the template or just past it.
void TemplateLexer::fail(std::string_view what) const {
  std::string message = "malformed template `";
  message += source_;
  message += "` at ";
  message += std::to_string(pos_);
  message += ": ";
  message += what;
  syntax::internal_error(std::move(message));
}

bool TemplateLexer::hole_at(size_t i) const {
  return at(i) == '#' && is_ident_start(at(i + 1));
}

Lexeme TemplateLexer::next() {
  while (pos_ < source_.size() && is_space(source_[pos_])) ++pos_;
  // A default Lexeme has kind End, and `pos_` stays put, so further calls keep returning End.
  if (pos_ >= source_.size()) return Lexeme{};
  char c = source_[pos_];
  switch (c) {
    case '(':
      ++pos_;
      return delimiter_lexeme(LexemeKind::Open, Delimiter::Parenthesis);
    case ')':
      ++pos_;
      return delimiter_lexeme(LexemeKind::Close, Delimiter::Parenthesis);
    case '{':
      ++pos_;
      return delimiter_lexeme(LexemeKind::Open, Delimiter::Brace);
    case '}':
      ++pos_;
      return delimiter_lexeme(LexemeKind::Close, Delimiter::Brace);
    case '[':
      ++pos_;
      return delimiter_lexeme(LexemeKind::Open, Delimiter::Bracket);
    case ']':
      ++pos_;
      return delimiter_lexeme(LexemeKind::Close, Delimiter::Bracket);
    case '"': {
      size_t start = pos_;
      skip_string();
      skip_suffix();
      Lexeme lx;
      lx.kind = LexemeKind::Literal;
      lx.text = source_.substr(start, pos_ - start);
      return lx;
    }
    case '\'':
      return quote_or_lifetime();
    default:
      break;
  }
  // Must come before the punctuation test, which would also take the `#`. Stepping over it first
  // leaves `text` as the bare name.
  if (c == '#' && hole_at(pos_)) {
    Lexeme lx;
    size_t start = ++pos_;
    while (pos_ < source_.size() && is_ident_continue(source_[pos_])) ++pos_;
    lx.kind = LexemeKind::Hole;
    lx.text = source_.substr(start, pos_ - start);
    return lx;
  }
  if (is_punct_char(c)) return punct(c);
  if (is_ident_start(c)) return word();
  if (is_digit(c)) return number();
  fail("unexpected character");
}

Lexeme TemplateLexer::punct(char ch) {
  ++pos_;
  Lexeme lx;
  lx.kind = LexemeKind::Punct;
  lx.ch = ch;
  // In `->` the `-` is joint. In `<#t>` the `<` is alone, because that `#` is replaced by the fill
  // and never becomes a token next to it.
  lx.spacing = is_punct_char(at(pos_)) && !hole_at(pos_) ? Spacing::Joint : Spacing::Alone;
  return lx;
}

Lexeme TemplateLexer::word() {
  size_t start = pos_;
  while (pos_ < source_.size() && is_ident_continue(source_[pos_])) ++pos_;
  std::string_view text = source_.substr(start, pos_ - start);
  Lexeme lx;
  char after = at(pos_);
  // Decided before the raw string test, since both forms start with `r#`: in `r#type` a name
  // follows, in `r#"a"#` a quote does.
  if (text == "r" && after == '#' && is_ident_start(at(pos_ + 1))) {
    size_t name = ++pos_;
    while (pos_ < source_.size() && is_ident_continue(source_[pos_])) ++pos_;
    lx.kind = LexemeKind::Ident;
    lx.raw = true;
    lx.text = source_.substr(name, pos_ - name);
    return lx;
  }
  bool raw_prefix = text == "r" || text == "br" || text == "cr";
  bool string_prefix = text == "b" || text == "c";
  // Without a matching quote or `#` behind it, a prefix is an ordinary identifier, such as a
  // variable `b`.
  if ((raw_prefix && (after == '"' || after == '#')) || (string_prefix && after == '"') ||
      (text == "b" && after == '\'')) {
    // `pos_` is just behind the prefix, where each scanner expects to start, while `start` still
    // points at the prefix, so the literal's text includes it.
    if (raw_prefix) {
      skip_raw_string();
    } else if (after == '"') {
      skip_string();
    } else if (quote_or_lifetime().kind != LexemeKind::Literal) {
      fail("malformed byte literal");
    }
    // Does nothing after a byte character, whose suffix `quote_or_lifetime` has already consumed.
    skip_suffix();
    lx.kind = LexemeKind::Literal;
    lx.text = source_.substr(start, pos_ - start);
    return lx;
  }
  lx.kind = LexemeKind::Ident;
  lx.text = text;
  return lx;
}

Lexeme TemplateLexer::quote_or_lifetime() {
  size_t start = pos_;
  Lexeme lx;
  if (at(pos_ + 1) == '\\') {
    pos_ += 3;  // the quote, the backslash and the escaped character
    while (pos_ < source_.size() && source_[pos_] != '\'') ++pos_;
    if (pos_ >= source_.size()) fail("unterminated character literal");
    ++pos_;
  } else if (at(pos_ + 1) != '\0' && at(pos_ + 2) == '\'') {
    // Tested before lifetimes: `'a'` and `'a` start alike, and only the quote two places ahead
    // tells them apart.
    pos_ += 3;
  } else if (is_ident_start(at(pos_ + 1))) {
    size_t name = ++pos_;
    while (pos_ < source_.size() && is_ident_continue(source_[pos_])) ++pos_;
    lx.kind = LexemeKind::Lifetime;
    lx.text = source_.substr(name, pos_ - name);
    return lx;
  } else {
    fail("stray `'`");
  }
  skip_suffix();
  lx.kind = LexemeKind::Literal;
  lx.text = source_.substr(start, pos_ - start);
  return lx;
}

Lexeme TemplateLexer::number() {
  size_t start = pos_;
  bool radix =
      at(pos_) == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'o' || at(pos_ + 1) == 'b');
  // Accepts identifier characters as well as digits, so hex digits, `_` and a suffix such as `u8`
  // are taken in the same run.
  auto digits = [&] {
    while (pos_ < source_.size()) {
      char c = source_[pos_];
      if (!radix && (c == 'e' || c == 'E') && (at(pos_ + 1) == '+' || at(pos_ + 1) == '-') &&
          is_digit(at(pos_ + 2))) {
        // With the increment below, this passes three characters: in `1e-3` the scan goes from `e`
        // at 1 to 4. The radix check keeps `0xe+1` as three lexemes.
        pos_ += 2;
      } else if (!is_ident_continue(c)) {
        break;
      }
      ++pos_;
    }
  };
  digits();
  // `1.5` is one literal; `x.0.method()` keeps `.` apart from `0`.
  if (!radix && at(pos_) == '.' && is_digit(at(pos_ + 1))) {
    ++pos_;
    digits();
  }
  Lexeme lx;
  lx.kind = LexemeKind::Literal;
  lx.text = source_.substr(start, pos_ - start);
  return lx;
}

void TemplateLexer::skip_string() {
  ++pos_;  // the opening quote
  while (pos_ < source_.size()) {
    char c = source_[pos_++];
    if (c == '\\') {
      // Skips the escaped character so that `\"` does not close the string. A trailing backslash
      // moves `pos_` past the end, which stops the loop and fails.
      ++pos_;
    } else if (c == '"') {
      return;
    }
  }
  fail("unterminated string literal");
}

void TemplateLexer::skip_raw_string() {
  size_t hashes = 0;
  while (at(pos_) == '#') ++hashes, ++pos_;
  if (at(pos_) != '"') fail("malformed raw string literal");
  ++pos_;
  while (pos_ < source_.size()) {
    if (source_[pos_++] != '"') continue;
    // A quote closes the string only when as many hashes follow as opened it. In `r#"a"b"#` the
    // quote before `b` has none, so scanning continues from there.
    size_t n = 0;
    while (n < hashes && at(pos_ + n) == '#') ++n;
    if (n == hashes) {
      pos_ += n;
      return;
    }
  }
  fail("unterminated raw string literal");
}

void TemplateLexer::skip_suffix() {
  if (!is_ident_start(at(pos_))) return;
  while (pos_ < source_.size() && is_ident_continue(source_[pos_])) ++pos_;
}

}  // namespace quorel::builder
