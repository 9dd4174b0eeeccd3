// The entry point of one expansion, shared by every host.
#pragma once

#include <optional>

#include "syntax/error.h"
#include "tokens/host.h"
#include "tokens/token.h"

namespace quorel {

struct Expansion {
  // The rewritten item, or the compile-error invocation for `error`.
  tokens::TokenStream tokens;
  // Set when the input was not acceptable; `tokens` then reports it.
  std::optional<syntax::Error> error;
};

// `args`: the tokens inside the attribute's parentheses; `input`: the item.
// Never fails as a function; internal defects throw syntax::InternalError,
// which hosts catch at their boundary.
Expansion expand_attribute(const tokens::TokenStream& args, const tokens::TokenStream& input,
                           tokens::Host& host);

}  // namespace quorel
