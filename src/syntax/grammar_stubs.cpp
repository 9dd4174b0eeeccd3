// Temporary weak definitions so that the library links while the grammar
// files are written; each real definition replaces its stub.
#include "syntax/grammar.h"

// Supplies fallback grammar functions that fail the parse with a message naming the absent
// construct. The weak attribute lets an ordinary definition of the same function, such as
// parse_pattern in grammar_pattern.cpp, win at link time without a duplicate symbol error.
#define QUOREL_STUB __attribute__((weak))

namespace quorel::syntax {
namespace {
Node* missing(Parser& p, const char* what) {
  return p.fail(std::string("not implemented: ") + what);
}
}  // namespace

// The pointer from missing() converts to bool, so a null result reads as false, the failure value
// callers test for.
QUOREL_STUB bool parse_outer_attrs(Parser& p, Node*) { return missing(p, "attributes"); }
QUOREL_STUB bool parse_inner_attrs(Parser& p, Node*) { return missing(p, "attributes"); }
QUOREL_STUB Node* parse_visibility(Parser& p) { return missing(p, "visibility"); }
// The parameter types must match the real function exactly; a different list would declare an
// overload, which nothing replaces.
QUOREL_STUB Node* parse_path(Parser& p, PathStyle) { return missing(p, "path"); }
QUOREL_STUB Node* parse_lifetime(Parser& p) { return missing(p, "lifetime"); }
QUOREL_STUB Node* parse_generic_args(Parser& p) { return missing(p, "generic args"); }
QUOREL_STUB Node* parse_type(Parser& p) { return missing(p, "type"); }
QUOREL_STUB Node* parse_type_no_bounds(Parser& p) { return missing(p, "type"); }
QUOREL_STUB Node* parse_ret_type(Parser& p) { return missing(p, "return type"); }
QUOREL_STUB Node* parse_bounds(Parser& p) { return missing(p, "bounds"); }
QUOREL_STUB Node* parse_generic_params(Parser& p) { return missing(p, "generics"); }
QUOREL_STUB Node* parse_where_clause(Parser& p) { return missing(p, "where"); }
QUOREL_STUB Node* parse_for_lifetimes(Parser& p) { return missing(p, "for"); }
QUOREL_STUB Node* parse_pattern(Parser& p) { return missing(p, "pattern"); }
QUOREL_STUB Node* parse_pattern_no_top_alt(Parser& p) { return missing(p, "pattern"); }
QUOREL_STUB Node* parse_expr(Parser& p) { return missing(p, "expression"); }
QUOREL_STUB Node* parse_expr_no_struct(Parser& p) { return missing(p, "expression"); }
QUOREL_STUB Node* parse_block(Parser& p) { return missing(p, "block"); }
// Recording a failure matters here: parse_block ends its loop on any null statement and then asks
// p.failed() to tell an error from the end.
QUOREL_STUB Node* parse_stmt(Parser& p) { return missing(p, "statement"); }
QUOREL_STUB Node* parse_file(Parser& p) { return missing(p, "file"); }
QUOREL_STUB Node* parse_item(Parser& p) { return missing(p, "item"); }
// Takes a const Parser and so reports no error; parse_stmt then goes on to try a path or an
// expression.
QUOREL_STUB bool at_item_start(const Parser&) { return false; }
QUOREL_STUB Node* parse_trait(Parser& p) { return missing(p, "trait"); }
QUOREL_STUB Node* parse_impl(Parser& p) { return missing(p, "impl"); }
QUOREL_STUB Node* parse_trait_item(Parser& p) { return missing(p, "trait item"); }
QUOREL_STUB Node* parse_impl_item(Parser& p) { return missing(p, "impl item"); }
QUOREL_STUB Node* parse_fn_sig(Parser& p) { return missing(p, "signature"); }

}  // namespace quorel::syntax
