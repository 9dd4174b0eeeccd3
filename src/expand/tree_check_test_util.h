// The rewrite checked against the node layouts: reads the item as the macro
// does, verifies its tree, rewrites it, and verifies it again. Returns what
// broke, or nothing; inputs the macro refuses have nothing to check.
#pragma once

#include <optional>
#include <string>

#include "args/args.h"
#include "expand/expand_test_util.h"
#include "parse/item_test_util.h"
#include "syntax/layout_test_util.h"

namespace quorel::expand::testing {

inline std::optional<std::string> tree_outside_layout(const tokens::TokenStream& args,
                                                      const tokens::TokenStream& input,
                                                      tokens::Host& host) {
  syntax::Result<args::Args> parsed_args = args::parse_args(args);
  syntax::Result<parse::Item> item = parse::read_item(input);
  if (!parsed_args || !item) return std::nullopt;
  if (std::optional<std::string> broken = syntax::verify(*item->node)) return "read: " + *broken;
  expand(*item, *parsed_args, host);
  if (std::optional<std::string> broken = syntax::verify(*item->node)) {
    return "rewritten: " + *broken;
  }
  return std::nullopt;
}

}  // namespace quorel::expand::testing
