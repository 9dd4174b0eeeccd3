#include "receiver/token_search.h"

#include <string_view>
#include <vector>

namespace quorel::receiver {

namespace {

// Depth-first, left to right, with an explicit stack.
bool contains_ident(const tokens::TokenStream& stream, std::string_view name) {
  std::vector<std::pair<const tokens::TokenTree*, const tokens::TokenTree*>> stack{
      {stream.begin(), stream.end()}};
  while (!stack.empty()) {
    auto& [it, end] = stack.back();
    if (it == end) {
      stack.pop_back();
      continue;
    }
    const tokens::TokenTree& t = *it++;
    if (t.is_group()) {
      stack.emplace_back(t.stream().begin(), t.stream().end());
    } else if (t.is_ident(name)) {
      return true;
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
