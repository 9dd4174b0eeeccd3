// The annotated item read and printed whole, for tests and benchmarks that
// want it in one tree rather than member by member as the macro reads it.
#pragma once

#include "parse/item.h"
#include "syntax/error.h"
#include "tokens/token.h"

namespace quorel::parse {

// Reads the whole item under the whole-input rule, with the errors of
// ItemReader, the members in the item list.
syntax::Result<Item> read_item(const tokens::TokenStream& input);

// The item as tokens.
tokens::TokenStream print_item(const Item& item);

}  // namespace quorel::parse
