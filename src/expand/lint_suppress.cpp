#include "expand/lint_suppress.h"

#include "builder/builder.h"
#include "builder/parse_back.h"

namespace quorel::expand {

using builder::quote;

syntax::Node* lint_suppress_with_body(syntax::Tree& tree) {
  return builder::parse_attr_from(
      tree, quote("#[allow(elided_named_lifetimes, clippy::async_yields_async, "
                  "clippy::diverging_sub_expression, clippy::let_unit_value, "
                  "clippy::needless_arbitrary_self_type, clippy::no_effect_underscore_binding, "
                  "clippy::shadow_same, clippy::type_complexity, "
                  "clippy::type_repetition_in_bounds, clippy::used_underscore_binding)]"));
}

syntax::Node* lint_suppress_without_body(syntax::Tree& tree) {
  return builder::parse_attr_from(tree,
                                  quote("#[allow(elided_named_lifetimes, clippy::type_complexity, "
                                        "clippy::type_repetition_in_bounds)]"));
}

}  // namespace quorel::expand
