// Rust source text to token trees, as rustc hands tokens to a proc macro.
//
// Identifiers (keywords included) and raw identifiers (`r#fn`: text "fn",
// raw); lifetimes as a joint `'` and an identifier, both spanning the whole
// lifetime; every literal form with its suffix, as one Literal token of its
// source text (`x.0.1` gives the float-like literal `0.1`, as rustc does);
// punctuation one character per token, joint when the next character starts
// another punctuation token; doc comments as `#[doc = "..."]` attributes;
// groups from delimiters. Comments, whitespace and a leading shebang line
// are skipped. The rules are those of edition 2021 (unknown literal prefixes
// such as `foo"x"` are refused).
//
// Every token gets an entry of its own in the host's location table. The
// first problem found ends lexing: a malformed or unterminated literal or
// comment, a character that starts no token, unbalanced delimiters, or
// groups nested deeper than hosts::compiler::kMaxGroupDepth.
#pragma once

#include "hosts/source/source_host.h"
#include "syntax/error.h"
#include "tokens/token.h"

namespace quorel::hosts::source {

syntax::Result<tokens::TokenStream> lex(SourceHost& host);

}  // namespace quorel::hosts::source
