// The identifier that stands for a parameter whose pattern is not a plain
// identifier: `__arg` and the parameter's position.
#pragma once

#include "syntax/node.h"
#include "tokens/host.h"

namespace quorel::expand {

// `__arg{index}` at the location of `pattern` (its first through last
// top-level token tree, where the host can join them) with mixed-site
// hygiene, so that the user's code cannot name it. The signature and the
// body get equal identifiers for the same index and pattern.
tokens::TokenTree positional_arg(size_t index, const syntax::Node& pattern, tokens::Host& host);

}  // namespace quorel::expand
