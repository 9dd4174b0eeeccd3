#include "receiver/token_search.h"

#include <string_view>
#include <utility>

#include "syntax/small_stack.h"

namespace quorel::receiver {

namespace {

// Depth-first, left to right, with an explicit stack of the rests of the
// enclosing streams; ordinary nesting needs no heap block.
bool contains_ident(const tokens::TokenStream& stream, std::string_view name) {
  using Rest = std::pair<const tokens::TokenTree*, const tokens::TokenTree*>;
  syntax::SmallStack<Rest> stack;
  stack.push({stream.begin(), stream.end()});
  while (!stack.empty()) {
    auto [it, end] = stack.pop();
    for (; it != end; ++it) {
      const tokens::TokenTree& t = *it;
      if (t.is_group()) {
        stack.push({it + 1, end});
        stack.push({t.stream().begin(), t.stream().end()});
        break;
      }
      if (t.is_ident(name)) return true;
    }
  }
  return false;
}

}  // namespace

bool contains_fn(const tokens::TokenStream& tokens) {
  return contains_ident(tokens, "fn");
}

bool has_self_in_token_stream(const tokens::TokenStream& tokens) {
  return contains_ident(tokens, "Self");
}

}  // namespace quorel::receiver
