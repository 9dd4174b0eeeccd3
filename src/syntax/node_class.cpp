/*
 * Sorts node kinds into families through a constant table expanded from the node-kind list and
 * indexed by the enum value.
 */
#include "syntax/node_class.h"

namespace quorel::syntax {

namespace {

enum class Family { Item, Type, Expr, Pattern, Part };

// Entries must stand in the order of NodeKind's enumerators, since family_of uses the kind's value
// as the index.
constexpr Family kFamilies[] = {
#define QUOREL_NODE(name, family, layout) Family::family,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};

Family family_of(NodeKind kind) {
  return kFamilies[static_cast<size_t>(kind)];
}

}  // namespace

bool is_item(NodeKind kind) {
  return family_of(kind) == Family::Item;
}

bool is_expression(NodeKind kind) {
  return family_of(kind) == Family::Expr;
}

bool is_type(NodeKind kind) {
  return family_of(kind) == Family::Type;
}

bool is_pattern(NodeKind kind) {
  return family_of(kind) == Family::Pattern;
}

}  // namespace quorel::syntax
