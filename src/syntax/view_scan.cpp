/*
 * Ends a failed view request in an internal error whose text describes the offending node.
 */
#include "syntax/view_scan.h"

#include <string>

#include "syntax/dump.h"
#include "syntax/error.h"

namespace quorel::syntax::view_scan {

void wrong_kind(const Node& node, NodeKind kind) {
  // The kind asked for comes first, the node's actual kind last.
  internal_error("view of " + std::string(node_kind_name(kind)) + " asked of " +
                 std::string(node_kind_name(node.kind)));
}

void mismatch(const Node& node) {
  internal_error("view of " + dump_children(node) + ": the children do not match its layout");
}

}  // namespace quorel::syntax::view_scan
