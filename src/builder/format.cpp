/*
 * Builds identifiers and lifetime nodes, with names that can carry a number. Numbered text is
 * first handed to the host, and the tokens are made from the view it returns, so the prefix may be
 * a temporary.
 */
#include "builder/format.h"

#include <string>

namespace quorel::builder {

namespace {

std::string_view keep_numbered(tokens::Host& host, std::string_view prefix, uint64_t number) {
  std::string text;
  // 20 is the number of digits in the largest uint64_t, 18446744073709551615, so appending the
  // number never outgrows the reservation.
  text.reserve(prefix.size() + 20);
  text += prefix;
  text += std::to_string(number);
  return host.keep(std::move(text));
}

}  // namespace

tokens::TokenTree format_ident(tokens::Host& host, std::string_view prefix, uint64_t number,
                               tokens::Span span) {
  return tokens::TokenTree::ident(keep_numbered(host, prefix, number), span);
}

syntax::Node* lifetime_node(syntax::Tree& tree, std::string_view name, tokens::Span span) {
  syntax::Node* node = tree.make(syntax::NodeKind::Lifetime);
  node->children.reserve(tree, 2);
  node->children.push_back(tree, tree.leaf(tokens::TokenTree::punct('\'', tokens::Spacing::Joint, span)));
  node->children.push_back(tree, tree.leaf(tokens::TokenTree::ident(name, span)));
  return node;
}

// The prefix comes without the quote: `life` and 10 give `'life10`.
syntax::Node* format_lifetime(syntax::Tree& tree, tokens::Host& host, std::string_view prefix,
                              uint64_t number, tokens::Span span) {
  return lifetime_node(tree, keep_numbered(host, prefix, number), span);
}

}  // namespace quorel::builder
