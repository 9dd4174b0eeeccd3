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

// Where a host wants an expansion written, printed as syntax::print prints
// it: either one write_item, or the item one member of its item list at a
// time (open_item, feed_member for each, close_item), each call made while
// what it is given is alive. write_tokens may come at any point instead and
// replaces whatever the item had written.
class ExpansionWriter {
 public:
  virtual ~ExpansionWriter() = default;
  // The rewritten item, whole.
  virtual void write_item(const syntax::Node& item) = 0;
  // `item` up to and into its item list `list` and the children it has;
  // neither changes until close_item.
  virtual void open_item(const syntax::Node& item, const syntax::Node& list) = 0;
  // The next member of the list, which may be gone after the call.
  virtual void feed_member(const syntax::Node& member) = 0;
  // The end of the list and the rest of the item.
  virtual void close_item() = 0;
  // The compile-error invocation for a refused input.
  virtual void write_tokens(const tokens::TokenStream& tokens) = 0;
};

// The same expansion, handed to `out` instead of built as a token stream;
// returns the error when the input was not acceptable.
std::optional<syntax::Error> expand_attribute_into(const tokens::TokenStream& args,
                                                   const tokens::TokenStream& input,
                                                   tokens::Host& host, ExpansionWriter& out);

}  // namespace quorel
