/*
 * Turns an error into tokens that make the Rust compiler report it. The message is first escaped
 * into a literal, then handed to the host to keep, because the token takes only a view of it.
 */
#include "lib/compile_error.h"

#include <cstdio>

namespace quorel {

using tokens::Spacing;
using tokens::TokenTree;

std::string string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Bytes are read as unsigned so that those from 0x80 up, parts of UTF-8 sequences, do not count
  // as control characters and are copied as they are.
  for (unsigned char c : text) {
    switch (c) {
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
        // Byte 0x1b becomes `\x1b`; two digits are enough, as no byte above 0x7f gets here.
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

tokens::TokenStream compile_error_tokens(const syntax::Error& error, tokens::Host& host) {
  const tokens::Span first = error.first;
  const tokens::Span last = error.last;
  std::vector<TokenTree> trees;
  trees.reserve(8);
  // A joint colon followed by another reads as one `::`.
  trees.push_back(TokenTree::punct(':', Spacing::Joint, first));
  trees.push_back(TokenTree::punct(':', Spacing::Alone, first));
  trees.push_back(TokenTree::ident("core", first));
  trees.push_back(TokenTree::punct(':', Spacing::Joint, first));
  trees.push_back(TokenTree::punct(':', Spacing::Alone, first));
  trees.push_back(TokenTree::ident("compile_error", first));
  trees.push_back(TokenTree::punct('!', Spacing::Alone, first));
  std::string_view message = host.keep(string_literal(error.message));
  // With braces the macro call can stand as an item without a trailing semicolon.
  trees.push_back(TokenTree::group(tokens::Delimiter::Brace,
                                   tokens::TokenStream({TokenTree::literal(message, last)}), last));
  return tokens::TokenStream(std::move(trees));
}

}  // namespace quorel
