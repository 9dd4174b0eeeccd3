// The standard library's formatting macros and where their format string is.
#pragma once

#include <cstddef>
#include <string_view>

#include "tokens/token.h"

namespace quorel::receiver {

inline constexpr size_t kNoFormatString = ~size_t(0);

// For the macro named `name`, the index of the comma-separated argument that
// is its format string: 0 for `format!`, `println!`, `panic!`, ...; 1 for
// `write!`, `writeln!`, `assert!` (after the destination or the condition);
// 2 for `assert_eq!`, `assert_ne!`. kNoFormatString for any other name.
//
// A macro is known by the last segment of its path alone, so `std::println!`
// and `::core::panic!` count, and so does a macro of the user's own that is
// named `println`: from the tokens the two are the same.
size_t format_string_argument(std::string_view name);

// The index in the macro body `body` of the tree that is the whole
// `argument`-th comma-separated argument, or kNoFormatString when that
// argument is missing or more than one tree. The commas of generic
// arguments (`f::<A, B>()`, `<T as Tr<A, B>>::f()`) separate nothing.
size_t format_string_position(const tokens::TokenStream& body, size_t argument);

}  // namespace quorel::receiver
