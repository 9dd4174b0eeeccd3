// Expanding every invocation of the macro in one source file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hosts/source/source_host.h"
#include "lib/quorel.h"
#include "syntax/error.h"
#include "tokens/token.h"

namespace quorel::hosts::source {

struct Diagnostic {
  std::string message;
  Location location;
};

struct SourceExpansion {
  // The source text with each invoking item (its attributes included)
  // replaced by the printed expansion; everything else byte for byte.
  std::string text;
  // The expansion of each item, in source order.
  std::vector<tokens::TokenStream> items;
  // The call site of each item (its invoking attribute): set it on the host
  // before reading the positions of that item's call-site tokens.
  std::vector<tokens::Span> call_sites;
  // One per item whose expansion is a compile error.
  std::vector<Diagnostic> errors;
};

using Expander = std::function<Expansion(const tokens::TokenStream& args,
                                         const tokens::TokenStream& item, tokens::Host& host)>;

// Lexes the host's text and runs `expand` on each invocation, with the call
// site set to the invoking attribute (`#` through `]`). A lexing error is
// the result's error.
syntax::Result<SourceExpansion> expand_source(SourceHost& host, const Expander& expand);

// One token per line, `TOKEN LINE:COL HYGIENE`; a group shows as its open
// and close delimiters on lines of their own (« » for invisible ones).
std::string list_spans(const tokens::TokenStream& stream, const SourceHost& host);

}  // namespace quorel::hosts::source
