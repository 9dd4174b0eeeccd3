// The whole item rewritten in one tree, for tests that read it with
// parse::read_item rather than member by member as the macro does.
#pragma once

#include "args/args.h"
#include "parse/item.h"
#include "tokens/host.h"

namespace quorel::expand {

// Rewrites every member of `item` in place, as the macro rewrites them one
// by one under `args`.
void expand(parse::Item& item, const args::Args& args, tokens::Host& host);

}  // namespace quorel::expand
