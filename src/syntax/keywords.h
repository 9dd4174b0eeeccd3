// Rust's reserved words, as the parser tells keywords from identifiers.
#pragma once

#include <string_view>

namespace quorel::syntax {

// Strict and reserved keywords of the 2018+ editions (`async`, `await`,
// `dyn`, `try` included; `gen` is reserved only from 2024 and is not listed,
// so that identifiers named `gen` keep working).
bool is_reserved_keyword(std::string_view text);

}  // namespace quorel::syntax
