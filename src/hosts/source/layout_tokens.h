// Token trees as readable Rust source text: statements, items, fields and
// attributes of a block on lines of their own, indented by block depth, and
// spaces where Rust code has them. Tokens of the source file keep the
// spacing and line breaks they had there; generated ones get the usual
// spacing of Rust code. Where clauses get a predicate per line; a list or a
// signature's return type too long for a line of 120 columns is broken up.
// A doc attribute made from a doc comment is printed as that comment.
//
// Only whitespace is chosen, never tokens: lexing the text gives the same
// trees back (jointness only matters between two puncts, and a joint punct
// is never separated from the next one).
#pragma once

#include <string>
#include <string_view>

#include "hosts/source/source_host.h"
#include "tokens/token.h"

namespace quorel::hosts::source {

// Appends `stream` to `out`. Lines after the first start with `indent`,
// then four spaces per level of nesting. At the start of `out`, a space
// keeps `#!` from reading as a shebang line.
void layout_tokens(const tokens::TokenStream& stream, const SourceHost& host,
                   std::string_view indent, std::string& out);

}  // namespace quorel::hosts::source
