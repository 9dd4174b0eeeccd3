// Checking a tree against the child layouts of the node-kind table
// (node_kinds*.def): every node's children, in order, must match the
// layout of its kind. Tests and fuzzers run it after parsing and after the
// rewrite, so that no code leaves a tree outside its grammar. The layouts
// are compiled here, when first used, for a matcher that follows every
// reading at once; the views (view.h) read by generated code instead, and
// check_views holds the two to the same reading.
#pragma once

#include <optional>
#include <string>

#include "syntax/node.h"

namespace quorel::syntax {

// The first node (in pre-order) whose children do not match its kind's
// layout, described with its kind and its children; nothing when all match.
std::optional<std::string> verify(const Node& root);

// The first node with a view (view.h) whose slots the view and the matcher
// fill differently, described; nothing when they agree everywhere.
std::optional<std::string> check_views(const Node& root);

}  // namespace quorel::syntax
