// The entry point of one expansion, shared by every host.
#pragma once

#include <optional>

#include "syntax/error.h"
#include "tokens/host.h"
#include "tokens/token.h"

namespace quorel {

namespace syntax {
struct Node;
}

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

// Where a host wants an expansion written: exactly one call per expansion,
// made while what it is given is alive.
class ExpansionWriter {
 public:
  virtual ~ExpansionWriter() = default;
  // The rewritten item, printed as syntax::print prints it.
  virtual void write_item(const syntax::Node& item) = 0;
  // The compile-error invocation for a refused input.
  virtual void write_tokens(const tokens::TokenStream& tokens) = 0;
};

// The same expansion, handed to `out` instead of built as a token stream;
// returns the error when the input was not acceptable.
std::optional<syntax::Error> expand_attribute_into(const tokens::TokenStream& args,
                                                   const tokens::TokenStream& input,
                                                   tokens::Host& host, ExpansionWriter& out);

}  // namespace quorel
