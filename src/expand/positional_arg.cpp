/*
 * Prints the pattern back to tokens to learn where it lies, then builds the numbered name there.
 */
#include "expand/positional_arg.h"

#include <string>

#include "builder/format.h"
#include "syntax/printer.h"

namespace quorel::expand {

tokens::TokenTree positional_arg(size_t index, const syntax::Node& pattern, tokens::Host& host) {
  tokens::TokenStream trees = syntax::print(pattern);
  tokens::Span location = tokens::Span::call_site();
  if (!trees.empty()) {
    location = trees[0].span();
    // `(a, b)` is one group tree, whose span already covers it; `P(x)` is two trees to join.
    if (trees.size() > 1) {
      location = host.join(location, trees[trees.size() - 1].span()).value_or(location);
    }
  }
  return builder::format_ident(host, "__arg", index,
                               tokens::Span::mixed_site().located_at(location));
}

}  // namespace quorel::expand
