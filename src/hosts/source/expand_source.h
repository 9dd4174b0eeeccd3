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
  // replaced by its expansion, laid out on lines of its own; everything
  // else byte for byte.
  std::string text;
  // The final expansion of each item of the file, in source order, with
  // the invocations in it expanded too. Call-site and mixed-site tokens
  // point at the attribute of the invocation that made them.
  std::vector<tokens::TokenStream> items;
  // The call site of each item (its invoking attribute).
  std::vector<tokens::Span> call_sites;
  // One per expansion that is a compile error, in the order they ran.
  std::vector<Diagnostic> errors;
  // What the file alone cannot tell (a `cfg_attr`, a `use` that may rename
  // the macro), once per kind, at its first place.
  std::vector<Diagnostic> notices;
};

// Expansions inside expansions deeper than this are refused, as the
// compiler's recursion limit does.
inline constexpr int kMaxExpansionDepth = 128;

using Expander = std::function<Expansion(const tokens::TokenStream& args,
                                         const tokens::TokenStream& item, tokens::Host& host)>;

// Lexes the host's text and runs `expand` on each invocation, with the call
// site set to the invoking attribute (`#` through `]`); then on each
// invocation in its output, outer ones first as the compiler does, until
// none is left. A lexing error is the result's error.
syntax::Result<SourceExpansion> expand_source(SourceHost& host, const Expander& expand);

// One token per line, `TOKEN LINE:COL HYGIENE`; a group shows as its open
// and close delimiters on lines of their own (« » for invisible ones).
std::string list_spans(const tokens::TokenStream& stream, const SourceHost& host);

}  // namespace quorel::hosts::source
