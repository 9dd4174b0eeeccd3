// The reference encoder of the core's answer (see wire.h for the format).
// Test and fuzzing support: they hold the compiler host's writer to it, and
// the macro itself never needs it.
#pragma once

#include <cstdint>
#include <vector>

#include "tokens/token.h"

namespace quorel::hosts::compiler {

// The output stream for `stream` (after the status byte).
void encode_output(const tokens::TokenStream& stream, std::vector<uint8_t>& out);

}  // namespace quorel::hosts::compiler
