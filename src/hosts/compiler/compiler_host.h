// The host of one expansion inside the compiler, behind the Rust shim.
//
// The shim keeps the real spans; the core sees only their table indices.
// Stable Rust cannot join two spans, so join() refuses and callers fall back
// to the first span.
#pragma once

#include <optional>

#include "tokens/host.h"

namespace quorel::hosts::compiler {

class CompilerHost final : public tokens::Host {
 public:
  std::optional<tokens::Span> join(tokens::Span, tokens::Span) override { return std::nullopt; }
};

}  // namespace quorel::hosts::compiler
