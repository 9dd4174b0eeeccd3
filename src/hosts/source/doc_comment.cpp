/*
 * Turns the contents of a doc comment into the tokens of a doc attribute, appended to the caller's
 * vector. push_doc_attribute builds the tokens and takes the literal's source from doc_literal,
 * passing it through the host's keep first.
 */
#include "hosts/source/doc_comment.h"

#include <cstdio>

#include "hosts/source/unicode.h"
#include "tokens/string_literal.h"

namespace quorel::hosts::source {

using tokens::Spacing;
using tokens::TokenTree;

std::string doc_literal(std::string_view contents) {
  // Declared outside the branch because `contents` may view it until the return. Only a CR
  // directly before a LF goes: CR CR LF becomes CR LF.
  std::string without_cr;
  if (contents.find("\r\n") != std::string_view::npos) {
    for (size_t i = 0; i < contents.size(); ++i) {
      if (!(contents[i] == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n')) {
        without_cr += contents[i];
      }
    }
    contents = without_cr;
  }
  // Beyond the common escapes, each character as char::escape_debug writes it.
  return tokens::string_literal(contents, [](std::string_view text, size_t at, std::string& out) {
    Decoded d = decode_utf8(text, at);
    if (d.ch == '\'') {
      out += "\\'";
    } else if (debug_escaped(d.ch)) {
      // Even a full 32-bit value fits: eight digits, four characters around them and the
      // terminator make 13 bytes.
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(d.ch));
      out += buffer;
    } else {
      out.append(text.substr(at, d.length));
    }
    return d.length;
  });
}

void push_doc_attribute(std::string_view contents, bool inner, tokens::Span span,
                        tokens::Host& host, std::vector<TokenTree>& out) {
  out.push_back(TokenTree::punct('#', Spacing::Alone, span));
  if (inner) out.push_back(TokenTree::punct('!', Spacing::Alone, span));
  std::vector<TokenTree> body;
  body.reserve(3);
  body.push_back(TokenTree::ident("doc", span));
  body.push_back(TokenTree::punct('=', Spacing::Alone, span));
  body.push_back(TokenTree::literal(host.keep(doc_literal(contents)), span));
  out.push_back(
      TokenTree::group(tokens::Delimiter::Bracket, tokens::TokenStream(std::move(body)), span));
}

}  // namespace quorel::hosts::source
