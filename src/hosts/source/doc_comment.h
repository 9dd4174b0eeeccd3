// Doc comments as rustc hands them to a proc macro: `/// text` becomes
// `#[doc = " text"]`, `//! text` becomes `#![doc = " text"]`, block doc
// comments likewise. The literal is an ordinary string whose text is the
// comment's contents escaped character by character like char::escape_debug;
// every token carries the span of the whole comment, and all puncts are alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tokens/host.h"
#include "tokens/token.h"

namespace quorel::hosts::source {

// `contents`: the text between the comment markers (`///` and the line end,
// `/**` and `*/`). A CR before a LF counts as a plain line break.
void push_doc_attribute(std::string_view contents, bool inner, tokens::Span span,
                        tokens::Host& host, std::vector<tokens::TokenTree>& out);

// The source of the string literal that holds `contents`, quotes included.
std::string doc_literal(std::string_view contents);

}  // namespace quorel::hosts::source
