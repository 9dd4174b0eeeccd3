// Generated names: an identifier or lifetime made of a prefix and a number
// (`__arg3`, `'life0`), its text kept alive by the host.
#pragma once

#include <cstdint>
#include <string_view>

#include "syntax/node.h"
#include "tokens/host.h"
#include "tokens/token.h"

namespace quorel::builder {

// The identifier `prefix` + `number` at `span`.
tokens::TokenTree format_ident(tokens::Host& host, std::string_view prefix, uint64_t number,
                               tokens::Span span);

// A Lifetime node `'name` (`'` joint, then the identifier) at `span`; `name`
// is a view that must outlive the tree.
syntax::Node* lifetime_node(syntax::Tree& tree, std::string_view name, tokens::Span span);
// The Lifetime node `'` + `prefix` + `number` at `span`.
syntax::Node* format_lifetime(syntax::Tree& tree, tokens::Host& host, std::string_view prefix,
                              uint64_t number, tokens::Span span);

}  // namespace quorel::builder
