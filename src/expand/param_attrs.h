// The attributes of a parameter that also govern the statements moving it
// into the future: `cfg`, so that a statement exists exactly when its
// parameter does, and the lint levels (`allow`, `expect`, `warn`, `deny`,
// `forbid`), so that a lint on a binding is judged as the user asked, bare
// or under `cfg_attr`.
#pragma once

#include "syntax/node.h"
#include "tokens/token_arena.h"

namespace quorel::expand {

// True when `attr` (an Attr node) is `cfg`, a lint level, or a `cfg_attr`
// whose attributes all are.
bool governs_bindings(const syntax::Node& attr);

// Turns every `expect` in `attr` (bare or under `cfg_attr`) into `allow`, in
// place, for a binding of the parameter other than the statement binding its
// pattern as written: the lint the user expects fires there, and only once,
// so an expectation anywhere else would go unmet. Rewritten `cfg_attr`
// groups are made in `arena`.
void expectations_to_allow(syntax::Tree& tree, tokens::TokenArena& arena, syntax::Node& attr);

}  // namespace quorel::expand
