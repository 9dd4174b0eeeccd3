// The `mut` of the last `mut` binding in a pattern.
#pragma once

#include <optional>

#include "syntax/node.h"

namespace quorel::receiver {

// The `mut` keyword of the last binding written `mut x` or `ref mut x`, left
// to right; nothing when no binding is `mut`. The pattern is only read.
std::optional<tokens::TokenTree> mut_pat(syntax::Node& pattern);

}  // namespace quorel::receiver
