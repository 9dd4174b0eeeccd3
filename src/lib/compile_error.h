// The tokens that make the compiler report an error of ours:
// `::core::compile_error! { "message" }`, the path at the error's first span
// and the braces and message at its last, so that the compiler underlines
// the whole range where it can.
#pragma once

#include "syntax/error.h"
#include "tokens/host.h"
#include "tokens/token.h"

namespace quorel {

tokens::TokenStream compile_error_tokens(const syntax::Error& error, tokens::Host& host);

}  // namespace quorel
