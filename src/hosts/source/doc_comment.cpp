/*
 * Turns the contents of a doc comment into the tokens of a `#[doc = "..."]` attribute, or `#![doc
 * = "..."]` for an inner one. The contents are first escaped into a quoted literal, which the host
 * keeps, and every token gets the one span passed in.
 */
#include "hosts/source/doc_comment.h"

#include <cstdio>

#include "hosts/source/unicode.h"

namespace quorel::hosts::source {

using tokens::Spacing;
using tokens::TokenTree;

std::string doc_literal(std::string_view contents) {
  std::string out;
  out.reserve(contents.size() + 2);
  out += '"';
  size_t at = 0;
  while (at < contents.size()) {
    Decoded d = decode_utf8(contents, at);
    at += d.length;
    char32_t c = d.ch;
    // Drops the first half of a CRLF pair, and the newline is escaped on the next round; a
    // carriage return on its own comes out as `\r`.
    if (c == '\r' && at < contents.size() && contents[at] == '\n') continue;
    switch (c) {
      case '\0':
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\'':
        out += "\\'";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (debug_escaped(c)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
      out += buffer;
    } else {
      append_utf8(out, c);
    }
  }
  out += '"';
  return out;
}

void push_doc_attribute(std::string_view contents, bool inner, tokens::Span span,
                        tokens::Host& host, std::vector<TokenTree>& out) {
  out.push_back(TokenTree::punct('#', Spacing::Alone, span));
  if (inner) out.push_back(TokenTree::punct('!', Spacing::Alone, span));
  std::vector<TokenTree> body;
  body.reserve(3);
  body.push_back(TokenTree::ident("doc", span));
  body.push_back(TokenTree::punct('=', Spacing::Alone, span));
  // doc_literal returns a temporary string, so the literal is made from what the host keeps.
  body.push_back(TokenTree::literal(host.keep(doc_literal(contents)), span));
  out.push_back(
      TokenTree::group(tokens::Delimiter::Bracket, tokens::TokenStream(std::move(body)), span));
}

}  // namespace quorel::hosts::source
