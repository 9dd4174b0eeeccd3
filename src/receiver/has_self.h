// Does a signature or a default body use the receiver or the type `Self`?
#pragma once

#include "syntax/node.h"

namespace quorel::receiver {

// True if the signature has a `self` receiver or mentions `Self` in a path
// expression or type path (generics, where clause, parameters, return type).
bool has_self_in_sig(syntax::Node& sig);
// True if the body mentions `Self` in a path expression, a type path, or the
// tokens of a macro invocation whose body contains no `fn`. Nested items are
// not looked at.
bool has_self_in_block(syntax::Node& block);

}  // namespace quorel::receiver
