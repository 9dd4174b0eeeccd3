// The lexer of builder templates: Rust token text with interpolation points.
//
// It reads one lexeme at a time from a view of the template, without
// allocating; every text it returns is a view into the template. Punctuation
// gets proc_macro spacing: joint when the next character is punctuation too
// (`::` is `:` joint, `:` alone), except before an interpolation point.
// A lifetime `'a` is one lexeme; the builder emits it as `'` joint + `a`.
//
// Interpolation points: `#name` (a Hole). A `#` followed by anything else is
// plain punctuation, as in `#[attr]` or `#![attr]`; `r#name` is a raw
// identifier, not `r` and a hole.
//
// Templates are fixed strings of the macro, so anything malformed (an
// unterminated literal, an unknown character) is an internal defect and
// throws syntax::InternalError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tokens/token.h"

namespace quorel::builder {

enum class LexemeKind : uint8_t {
  Ident,     // `text` (without `r#` when `raw`)
  Lifetime,  // `text` is the name without `'`
  Punct,     // `ch`, `spacing`
  Literal,   // `text`: the literal's source, suffix included
  Open,      // `delimiter`
  Close,     // `delimiter`
  Hole,      // `#name`; `text` is the name
  End,
};

struct Lexeme {
  LexemeKind kind = LexemeKind::End;
  tokens::Delimiter delimiter = tokens::Delimiter::None;
  tokens::Spacing spacing = tokens::Spacing::Alone;
  bool raw = false;
  char ch = 0;
  std::string_view text;
};

class TemplateLexer {
 public:
  explicit TemplateLexer(std::string_view source) : source_(source) {}

  // The next lexeme, or End at the end of the template.
  Lexeme next();

  // Throws syntax::InternalError naming the template and the offset.
  [[noreturn]] void fail(std::string_view what) const;

 private:
  char at(size_t i) const { return i < source_.size() ? source_[i] : '\0'; }
  bool hole_at(size_t i) const;
  Lexeme punct(char ch);
  Lexeme word();
  Lexeme quote_or_lifetime();
  Lexeme number();
  // Scans a string body from the opening quote at `pos_`.
  void skip_string();
  // Scans `#*"..."#*` from `pos_` (just after the `r`).
  void skip_raw_string();
  void skip_suffix();

  std::string_view source_;
  size_t pos_ = 0;
};

}  // namespace quorel::builder
