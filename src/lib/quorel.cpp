#include "lib/quorel.h"

#include "args/args.h"
#include "expand/expand.h"
#include "lib/compile_error.h"
#include "parse/item.h"

namespace quorel {

Expansion expand_attribute(const tokens::TokenStream& args, const tokens::TokenStream& input,
                           tokens::Host& host) {
  syntax::Result<args::Args> parsed_args = args::parse_args(args);
  if (!parsed_args) {
    return Expansion{compile_error_tokens(parsed_args.error(), host), parsed_args.error()};
  }
  syntax::Result<parse::Item> item = parse::read_item(input);
  if (!item) return Expansion{compile_error_tokens(item.error(), host), item.error()};
  expand::expand(*item, parsed_args->no_send, host);
  return Expansion{parse::print_item(*item), std::nullopt};
}

}  // namespace quorel
