// Families of node kinds that analyses treat alike, as the node-kind table
// (node_kinds*.def) assigns them.
#pragma once

#include "syntax/node.h"

namespace quorel::syntax {

// Items, as they appear at module level or nested in a block.
bool is_item(NodeKind kind);
// Expressions (every `...Expr` kind) and blocks.
bool is_expression(NodeKind kind);
// Types.
bool is_type(NodeKind kind);
// Patterns (every `...Pat` kind; a struct pattern's FieldPat is a field).
bool is_pattern(NodeKind kind);

}  // namespace quorel::syntax
