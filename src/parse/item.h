// The annotated item: a trait definition or an impl that names a trait.
#pragma once

#include <memory>

#include "syntax/error.h"
#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::parse {

struct Item {
  enum class Kind { Trait, Impl };
  Kind kind;
  // Owns every node of the item for the length of the expansion.
  std::unique_ptr<syntax::Tree> tree;
  // The Trait or Impl node, its outer attributes first.
  syntax::Node* node;
};

// Reads the item's tokens under the whole-input rule. The first keyword after
// the outer attributes (and an optional `unsafe`) chooses the reader.
syntax::Result<Item> read_item(const tokens::TokenStream& input);

// The item as tokens.
tokens::TokenStream print_item(const Item& item);

}  // namespace quorel::parse
