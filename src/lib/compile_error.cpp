/*
 * Builds, by hand and in source order, the macro call that stands in for an expansion that failed,
 * taking the message and both spans from the error.
 */
#include "lib/compile_error.h"

#include "tokens/string_literal.h"

namespace quorel {

using tokens::Spacing;
using tokens::TokenTree;

tokens::TokenStream compile_error_tokens(const syntax::Error& error, tokens::Host& host) {
  const tokens::Span first = error.first;
  const tokens::Span last = error.last;
  std::vector<TokenTree> trees;
  trees.reserve(8);
  // Joint spacing ties this colon to the next one, so the pair reads as one `::`; the second is
  // Alone because a name follows.
  trees.push_back(TokenTree::punct(':', Spacing::Joint, first));
  trees.push_back(TokenTree::punct(':', Spacing::Alone, first));
  trees.push_back(TokenTree::ident("core", first));
  trees.push_back(TokenTree::punct(':', Spacing::Joint, first));
  trees.push_back(TokenTree::punct(':', Spacing::Alone, first));
  trees.push_back(TokenTree::ident("compile_error", first));
  trees.push_back(TokenTree::punct('!', Spacing::Alone, first));
  // The literal token only views its text, so the host keeps the quoted message beyond this call.
  std::string_view message = host.keep(tokens::string_literal(error.message));
  // With braces the call is a complete item and needs no trailing semicolon.
  trees.push_back(TokenTree::group(tokens::Delimiter::Brace,
                                   tokens::TokenStream({TokenTree::literal(message, last)}), last));
  return tokens::TokenStream(std::move(trees));
}

}  // namespace quorel
