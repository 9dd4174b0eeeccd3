// Structs, unions and enums, with their fields and variants.
#include "syntax/grammar_item.h"

namespace quorel::syntax {

using tokens::Delimiter;

namespace {

// Reads a delimited, comma-separated list whose elements `read_element`
// reads.
template <typename ReadElement>
Node* read_comma_list(Parser& p, NodeKind kind, Delimiter delimiter, ReadElement read_element) {
  // Entering the group makes at_end mean the end of the list, not of the file. For `(A, B)` the
  // children are A, `,` and B.
  Node* list = p.enter(kind, delimiter);
  if (!list) return nullptr;
  while (!p.at_end()) {
    Node* element = read_element(p);
    if (!element) return nullptr;
    list->children.emplace_back(p.tree(), element);
    // The last element needs no comma. When one is there, it is kept as a child and the loop test
    // ends the list, so `(A,)` and `()` are both accepted.
    if (p.at_end()) break;
    if (!p.eat_op(",", list))
      return p.expected(delimiter == Delimiter::Brace ? "`,` or `}`" : "`,` or `)`");
  }
  return p.leave() ? list : nullptr;
}

// Attr*, Visibility?
bool read_field_head(Parser& p, Node* field) {
  // The `&&` stops at the first failure, so the visibility is not read after a broken attribute.
  return parse_outer_attrs(p, field) && item::push_optional(p, field, parse_visibility(p));
}

// Attr*, Visibility?, `unsafe`?, name, `:`, Type, (`=`, expr)?
Node* read_named_field(Parser& p) {
  Node* field = p.make(NodeKind::NamedField);
  if (!read_field_head(p, field)) return nullptr;
  // `unsafe` is consumed only when a name follows; otherwise it stays at the cursor for read_name
  // to deal with.
  if (p.peek_ident("unsafe") && p.peek_non_keyword_ident(1)) p.bump(field);
  if (!item::read_name(p, field) || !p.expect_op(":", field)) return nullptr;
  // The type is mandatory, so a null from parse_type is a failure and push_optional returns false
  // for it.
  if (!item::push_optional(p, field, parse_type(p))) return nullptr;
  if (p.eat_op("=", field) && !item::push_optional(p, field, parse_expr(p))) return nullptr;
  return field;
}

Node* read_tuple_field(Parser& p) {
  Node* field = p.make(NodeKind::TupleField);
  if (!read_field_head(p, field)) return nullptr;
  return item::push_optional(p, field, parse_type(p)) ? field : nullptr;
}

Node* read_named_fields(Parser& p) {
  // The guard is taken before the list is entered and covers all its fields.
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  return read_comma_list(p, NodeKind::NamedFields, Delimiter::Brace, read_named_field);
}

Node* read_tuple_fields(Parser& p) {
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  return read_comma_list(p, NodeKind::TupleFields, Delimiter::Parenthesis, read_tuple_field);
}

// Attr*, Visibility?, name, (NamedFields | TupleFields)?, (`=`, expr)?
Node* read_variant(Parser& p) {
  Node* variant = p.make(NodeKind::Variant);
  if (!read_field_head(p, variant) || !item::read_name(p, variant)) return nullptr;
  // Stays null for a unit variant, which push_optional accepts because no reader failed. `A(u8) =
  // 3` gives the name, the TupleFields, `=` and the expression, in that order.
  Node* fields = nullptr;
  if (p.peek_group(Delimiter::Brace)) {
    fields = read_named_fields(p);
  } else if (p.peek_group(Delimiter::Parenthesis)) {
    fields = read_tuple_fields(p);
  }
  if (!item::push_optional(p, variant, fields)) return nullptr;
  if (p.eat_op("=", variant) && !item::push_optional(p, variant, parse_expr(p))) return nullptr;
  return variant;
}

// `struct`|`union`|`enum`, name, GenericParams, WhereClause?
bool read_adt_head(Parser& p, Node* node, std::string_view keyword) {
  // Leaves the cursor at the body. The GenericParams child is present even without `<`, but the
  // WhereClause child only when a `where` was written here.
  if (!p.expect_ident(keyword, node) || !item::read_name(p, node)) return false;
  Node* generics = parse_generic_params(p);
  if (!generics) return false;
  node->children.emplace_back(p.tree(), generics);
  return item::push_optional(p, node, parse_where_clause(p));
}

}  // namespace

namespace item {

Node* read_struct(Parser& p, Node* node) {
  // The dispatcher already fixed the kind on the node, and it picks the keyword to expect as well
  // as the bodies allowed below.
  bool is_union = node->is(NodeKind::Union);
  if (!read_adt_head(p, node, is_union ? "union" : "struct")) return nullptr;
  if (p.peek_group(Delimiter::Brace)) {
    return push_optional(p, node, read_named_fields(p)) ? node : nullptr;
  }
  // A union has only the braced form, so the tuple and unit forms below are for structs alone.
  if (is_union) return p.expected("`{`");
  // A tuple struct takes its where clause after the fields, as in `struct S<T>(T) where T: Copy;`.
  // When the head already read one, a parenthesis is not accepted and the error below is raised.
  if (p.peek_group(Delimiter::Parenthesis) && !node->child(NodeKind::WhereClause)) {
    if (!push_optional(p, node, read_tuple_fields(p))) return nullptr;
    if (!push_optional(p, node, parse_where_clause(p))) return nullptr;
    return p.expect_op(";", node) ? node : nullptr;
  }
  // What remains is the unit form, `struct S;`, which may carry a where clause from the head.
  if (!p.eat_op(";", node)) return p.expected("`{`, `(` or `;`");
  return node;
}

Node* read_enum(Parser& p, Node* node) {
  if (!read_adt_head(p, node, "enum")) return nullptr;
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  // A missing brace shows up as a null list from enter, which push_optional then turns into a null
  // result.
  Node* variants = read_comma_list(p, NodeKind::Variants, Delimiter::Brace, read_variant);
  return push_optional(p, node, variants) ? node : nullptr;
}

}  // namespace item
}  // namespace quorel::syntax
