// Families of node kinds that analyses and layouts treat alike, as the
// family column of the node-kind table (node_kinds*.def) assigns them.
#pragma once

#include <cstdint>

#include "syntax/node.h"

namespace quorel::syntax {

enum class Family : uint8_t {
  Item,
  Type,
  Expr,
  Pattern,
  Stmt,          // a statement of a block (and, by in_family, every item)
  Bound,         // a bound of a Bounds list
  Pred,          // a where predicate
  GenericParam,  // a parameter of GenericParams
  GenericArg,    // an argument of GenericArgs
  Part,          // everything else
};

namespace node_class_detail {
inline constexpr Family kFamilies[] = {
#define QUOREL_NODE(name, family, layout) Family::family,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};
}  // namespace node_class_detail

// The family the table gives `kind`.
inline Family family_of(NodeKind kind) {
  return node_class_detail::kFamilies[static_cast<size_t>(kind)];
}

// Whether `kind` is of `family`; an item stands as a statement too.
inline bool in_family(NodeKind kind, Family family) {
  const Family own = family_of(kind);
  return own == family || (family == Family::Stmt && own == Family::Item);
}

// Items, as they appear at module level or nested in a block.
inline bool is_item(NodeKind kind) {
  return family_of(kind) == Family::Item;
}
// Expressions (every `...Expr` kind) and blocks.
inline bool is_expression(NodeKind kind) {
  return family_of(kind) == Family::Expr;
}
// Types.
inline bool is_type(NodeKind kind) {
  return family_of(kind) == Family::Type;
}
// Patterns (every `...Pat` kind; a struct pattern's FieldPat is a field).
inline bool is_pattern(NodeKind kind) {
  return family_of(kind) == Family::Pattern;
}

}  // namespace quorel::syntax
