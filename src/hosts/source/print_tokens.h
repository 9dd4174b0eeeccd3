// Token trees as Rust source text: single spaces between tokens, none after
// a joint punct, groups inside their delimiters (invisible groups bare), a
// space inside non-empty braces. Lexing the text gives the same trees back,
// except that jointness survives only between two puncts.
#pragma once

#include <string>

#include "tokens/token.h"
#include "tokens/token_text.h"

namespace quorel::hosts::source {

std::string print_tokens(const tokens::TokenStream& stream);
void print_tokens(const tokens::TokenStream& stream, std::string& out);

}  // namespace quorel::hosts::source
