// How token trees are written as source text: a leaf's text and a group's
// delimiter characters, shared by everything that prints tokens.
#pragma once

#include <string>
#include <string_view>

#include "tokens/token.h"

namespace quorel::tokens {

// The characters a punctuation token holds, as proc_macro allows them; a
// lifetime's `'` aside, which only ever comes joint before its name.
inline constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?";

inline bool is_punct_char(char c) {
  return c != 0 && kPunctChars.find(c) != std::string_view::npos;
}

// A leaf's source text (`r#` before a raw identifier); nothing for a group.
inline void append_leaf_text(const TokenTree& tree, std::string& out) {
  switch (tree.kind()) {
    case TokenKind::Ident:
      if (tree.raw()) out += "r#";
      out += tree.text();
      break;
    case TokenKind::Literal:
      out += tree.text();
      break;
    case TokenKind::Punct:
      out += tree.ch();
      break;
    case TokenKind::Group:
      break;
  }
}

// The characters a group's delimiter is written with; 0 for an invisible group.
inline char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return '(';
    case Delimiter::Brace:
      return '{';
    case Delimiter::Bracket:
      return '[';
    case Delimiter::None:
      break;
  }
  return 0;
}

inline char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ')';
    case Delimiter::Brace:
      return '}';
    case Delimiter::Bracket:
      return ']';
    case Delimiter::None:
      break;
  }
  return 0;
}

}  // namespace quorel::tokens
