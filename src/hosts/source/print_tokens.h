// Token trees as Rust source text: single spaces between tokens, none after
// a joint punct, groups inside their delimiters (invisible groups bare), a
// space inside non-empty braces. Lexing the text gives the same trees back,
// except that jointness survives only between two puncts.
#pragma once

#include <string>

#include "tokens/token.h"

namespace quorel::hosts::source {

std::string print_tokens(const tokens::TokenStream& stream);
void print_tokens(const tokens::TokenStream& stream, std::string& out);

// A leaf's source text (`r#` before a raw identifier); nothing for a group.
inline void append_leaf_text(const tokens::TokenTree& tree, std::string& out) {
  switch (tree.kind()) {
    case tokens::TokenKind::Ident:
      if (tree.raw()) out += "r#";
      out += tree.text();
      break;
    case tokens::TokenKind::Literal:
      out += tree.text();
      break;
    case tokens::TokenKind::Punct:
      out += tree.ch();
      break;
    case tokens::TokenKind::Group:
      break;
  }
}

// The characters a group's delimiter is written with; 0 for an invisible group.
inline char open_char(tokens::Delimiter d) {
  switch (d) {
    case tokens::Delimiter::Parenthesis:
      return '(';
    case tokens::Delimiter::Brace:
      return '{';
    case tokens::Delimiter::Bracket:
      return '[';
    case tokens::Delimiter::None:
      break;
  }
  return 0;
}

inline char close_char(tokens::Delimiter d) {
  switch (d) {
    case tokens::Delimiter::Parenthesis:
      return ')';
    case tokens::Delimiter::Brace:
      return '}';
    case tokens::Delimiter::Bracket:
      return ']';
    case tokens::Delimiter::None:
      break;
  }
  return 0;
}

}  // namespace quorel::hosts::source
