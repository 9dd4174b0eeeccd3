// A parenthesized rendering of a tree's shape, for tests and debugging:
// `(BinaryExpr (PathExpr (Path (PathSegment a))) + (LiteralExpr 1))`.
#pragma once

#include <string>

#include "syntax/node.h"

namespace quorel::syntax {

std::string dump(const Node& node);
// A node's kind and its children, one level: `Param (IdentPat : PathType)`,
// with a node as its kind and a group as `group`.
std::string dump_children(const Node& node);
// The tokens of a stream as plain text separated by single spaces, groups
// shown with their delimiters (invisible ones as « »).
std::string dump_tokens(const tokens::TokenStream& stream);

}  // namespace quorel::syntax
