// The expansion driver: rewrites every `async fn` of a trait or impl.
#pragma once

#include "parse/item.h"
#include "tokens/host.h"

namespace quorel::expand {

// Rewrites the item in place. Functions without `async`, and everything
// else, are left as they are. Cannot fail.
void expand(parse::Item& item, bool no_send, tokens::Host& host);

}  // namespace quorel::expand
