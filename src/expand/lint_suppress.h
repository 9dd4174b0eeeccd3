// The `allow` attribute appended to every rewritten function: the lints that
// generated code would otherwise trigger in users' builds.
#pragma once

#include "syntax/node.h"

namespace quorel::expand {

// For functions whose body is rewritten, and for body-less impl functions.
syntax::Node* lint_suppress_with_body(syntax::Tree& tree);
// For body-less `async fn` declarations in a trait.
syntax::Node* lint_suppress_without_body(syntax::Tree& tree);

}  // namespace quorel::expand
