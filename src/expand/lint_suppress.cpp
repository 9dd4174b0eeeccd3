/*
 * Builds the `#[allow(...)]` attribute put on a rewritten method. Each of the two lists is a
 * function-local static, constructed on the first call, and every call instantiates it into the
 * caller's tree.
 */
#include "expand/lint_suppress.h"

#include "builder/parse_back.h"
#include "builder/skeleton.h"

namespace quorel::expand {

using builder::Skeleton;

syntax::Node* lint_suppress_with_body(syntax::Tree& tree) {
  static const Skeleton attr(
      "#[allow(elided_named_lifetimes, clippy::async_yields_async, "
      "clippy::diverging_sub_expression, clippy::let_unit_value, "
      "clippy::needless_arbitrary_self_type, clippy::no_effect_underscore_binding, "
      "clippy::shadow_same, clippy::type_complexity, "
      "clippy::type_repetition_in_bounds, clippy::used_underscore_binding)]",
      builder::parse_one_attr);
  return attr.instantiate(tree);
}

syntax::Node* lint_suppress_without_body(syntax::Tree& tree) {
  // Shorter than the list above, as lints on `let` statements and bindings have no body to look
  // at.
  static const Skeleton attr(
      "#[allow(elided_named_lifetimes, clippy::type_complexity, "
      "clippy::type_repetition_in_bounds)]",
      builder::parse_one_attr);
  return attr.instantiate(tree);
}

}  // namespace quorel::expand
