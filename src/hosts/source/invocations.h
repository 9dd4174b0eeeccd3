// Finding the items of a source file that invoke the macro.
//
// An invocation is an outer attribute `#[quorel]`, `#[quorel(...)]`,
// `#[quorel::quorel]` or `#[quorel::quorel(...)]` at any depth of the token
// trees (module, function and impl bodies; not inside macro invocations or
// macro_rules bodies). The item it carries runs from the first attribute of
// its attribute list to the first brace group at its level or the first `;`,
// whichever comes first (the end of the enclosing stream if neither does):
// enough for traits, impls, functions and modules.
#pragma once

#include <vector>

#include "tokens/span.h"
#include "tokens/token.h"

namespace quorel::hosts::source {

struct Invocation {
  tokens::TokenStream args;  // inside the attribute's parentheses
  tokens::TokenStream item;  // the item, its other attributes included, the invoking one removed
  tokens::Span hash;         // the invoking attribute's `#`
  tokens::Span bracket;      // and its bracket group (whole span)
  tokens::Span first;        // the first tree of the item, attributes included
  tokens::Span last;         // the last tree of the item (whole span of a group)
};

// In source order. Items inside an invoking item are left to its expansion.
// The file is read with the parser; one that it does not read is searched
// with `scan_invocations`.
std::vector<Invocation> find_invocations(const tokens::TokenStream& file);
// A token-level search, independent of the grammar.
std::vector<Invocation> scan_invocations(const tokens::TokenStream& file);

}  // namespace quorel::hosts::source
