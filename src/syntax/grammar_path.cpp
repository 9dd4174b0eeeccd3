// Paths, lifetimes, generic arguments, and the token tests the type and
// pattern grammar share.
#include "syntax/grammar.h"
#include "syntax/grammar_type_internal.h"
#include "syntax/keywords.h"

namespace quorel::syntax {

using tokens::Delimiter;
using tokens::TokenTree;

namespace detail {

// Looks at one character and ignores what follows it, so `>` matches the first half of `>>` and
// `:` the first half of `::`. Callers that must tell these apart add a peek_op test. Past the end
// of input the answer is false.
bool at_punct(const Parser& p, char ch, size_t ahead) {
  const TokenTree* t = p.peek(ahead);
  return t && t->is_punct(ch);
}

// The second test is needed because at_punct also accepts the first colon of `::`.
bool at_single_colon(const Parser& p, size_t ahead) {
  return at_punct(p, ':', ahead) && !p.peek_op("::", ahead);
}

// The order matters: a raw name such as `r#type` passes before its text is looked up, and a
// keyword marked PathSegment passes even if it is also Reserved. `_` is refused, and a null token
// is accepted as input and gives false.
bool is_segment_ident(const TokenTree* t) {
  if (!t || !t->is_ident()) return false;
  if (t->raw()) return true;
  std::string_view s = t->text();
  const unsigned properties = keyword_properties(s);
  if (properties & keyword::PathSegment) return true;
  return s != "_" && !(properties & keyword::Reserved);
}

// Stricter than is_segment_ident: a reserved word gets no exception for being usable in paths, so
// it passes only in raw form.
bool at_plain_ident(const Parser& p, size_t ahead) {
  const TokenTree* t = p.peek(ahead);
  if (!t || !t->is_ident()) return false;
  return t->raw() || (t->text() != "_" && !is_reserved_keyword(t->text()));
}

// Testing one `<` character also accepts a nested qualified path, `<<T as A>::B as C>::D`, where
// two of them stand together.
bool at_path_start(const Parser& p, size_t ahead) {
  return is_segment_ident(p.peek(ahead)) || p.peek_op("::", ahead) || at_punct(p, '<', ahead);
}

// Expects the parser to stand on the `!`, with the path already read. A visible group must follow,
// so `m!(x)` qualifies while a lone `x!` does not.
bool at_macro_bang(const Parser& p) {
  const TokenTree* next = p.peek(1);
  return at_punct(p, '!') && next && next->is_group() && !next->is_group(Delimiter::None);
}

// `true` and `false` are identifiers in the token stream and need their own tests. A minus counts
// only directly before a literal: `-1` passes, `-x` does not.
bool at_literal_like(const Parser& p, size_t ahead) {
  if (p.peek_literal(ahead) || p.peek_ident("true", ahead) || p.peek_ident("false", ahead)) {
    return true;
  }
  return at_punct(p, '-', ahead) && p.peek_literal(ahead + 1);
}

bool at_const_arg(const Parser& p) {
  return at_literal_like(p) || p.peek_group(Delimiter::Brace);
}

// Bumps without checking, so at_literal_like must hold first. `-1` becomes a UnaryExpr holding the
// `-` and a LiteralExpr, not one negative literal.
Node* parse_literal_expr(Parser& p) {
  if (at_punct(p, '-')) {
    Node* neg = p.make(NodeKind::UnaryExpr);
    p.bump(neg);
    Node* lit = p.make(NodeKind::LiteralExpr);
    p.bump(lit);
    neg->children.emplace_back(p.tree(), lit);
    return neg;
  }
  Node* lit = p.make(NodeKind::LiteralExpr);
  p.bump(lit);
  return lit;
}

Node* parse_const_arg(Parser& p) {
  Node* arg = p.make(NodeKind::ConstArg);
  Node* value;
  if (p.peek_group(Delimiter::Brace)) {
    Node* block = parse_block(p);
    if (!block) return nullptr;
    // The block is wrapped so that a ConstArg holds an expression node in both branches.
    value = p.make(NodeKind::BlockExpr);
    value->children.emplace_back(p.tree(), block);
  } else if (at_literal_like(p)) {
    value = parse_literal_expr(p);
  } else {
    return p.expected("a literal or a block");
  }
  arg->children.emplace_back(p.tree(), value);
  return arg;
}

// Both bumps are unchecked: the caller must have seen the `!` and the group after it, as
// at_macro_bang does.
Node* parse_macro_call_rest(Parser& p, Node* path) {
  Node* call = p.make(NodeKind::MacroCall);
  call->children.emplace_back(p.tree(), path);
  p.bump(call);  // `!`
  p.bump(call);  // the body, unparsed
  return call;
}

// Turns Path(Path(segments)) into Path(segments) while the outer node keeps its own delimiter. The
// first child of the wrapper must be a node.
Node* flatten_invisible(Node* wrapper) {
  Node* inner = wrapper->children.front().node();
  wrapper->children = std::move(inner->children);
  return wrapper;
}

}  // namespace detail

using namespace detail;

namespace {

Node* parse_qself(Parser& p) {
  Node* q = p.make(NodeKind::QSelf);
  p.bump(q);  // `<`
  Node* type = parse_type(p);
  if (!type) return nullptr;
  q->children.emplace_back(p.tree(), type);
  if (p.eat_ident("as", q)) {
    Node* trait = parse_path(p, PathStyle::Type);
    if (!trait) return nullptr;
    q->children.emplace_back(p.tree(), trait);
  }
  // Takes a single `>`, so in `<Vec<T>>::new` the generic arguments use the first one and this the
  // second. The `::` that must follow is left to parse_path_tokens.
  if (!at_punct(p, '>')) return p.expected("`>`");
  p.bump(q);
  return q;
}

// Reads the `(A, B) -> C` of `Fn(A, B) -> C`. An empty list and a trailing comma are both
// accepted, because the loop tests for the end before each type. The return type is attached
// beside the list, not inside it.
Node* parse_paren_args(Parser& p) {
  Node* args = p.make(NodeKind::ParenArgs);
  Node* list = p.enter(NodeKind::ParenArgList, Delimiter::Parenthesis);
  if (!list) return nullptr;
  while (!p.at_end()) {
    Node* type = parse_type(p);
    if (!type) return nullptr;
    list->children.emplace_back(p.tree(), type);
    if (p.at_end()) break;
    if (!at_punct(p, ',')) return p.expected("`,` or `)`");
    p.bump(list);
  }
  if (!p.leave()) return nullptr;
  args->children.emplace_back(p.tree(), list);
  if (p.peek_op("->")) {
    Node* ret = parse_ret_type_no_bounds(p);
    if (!ret) return nullptr;
    args->children.emplace_back(p.tree(), ret);
  }
  return args;
}

// `<` opens generic arguments after a type's segment, `<=` and `<<=` do not
// (`x as u32 <= y`), as the compiler's tokens `Le` and `ShlEq` are never split.
bool at_type_args(const Parser& p) {
  // A plain `<<` still opens arguments, as in `Vec<<T as Tr>::Out>`, where the second `<` starts a
  // qualified type.
  return at_punct(p, '<') && !p.peek_op("<=") && !p.peek_op("<<=");
}

// The style decides what may follow the name. Plain takes nothing, Type takes `<..>`, `::<..>` or
// `(..)`, and other styles take just `::<..>`, so that in an expression `a < b` the `<` stays
// unread as an operator.
Node* parse_segment(Parser& p, PathStyle style) {
  if (!is_segment_ident(p.peek())) return p.expected("identifier");
  Node* segment = p.make(NodeKind::PathSegment);
  p.bump(segment);
  // `::` fills two positions, which puts the `<` of a turbofish at offset 2.
  bool turbofish = p.peek_op("::") && at_punct(p, '<', 2);
  Node* args;
  if (style == PathStyle::Plain) {
    return segment;
  } else if (turbofish || (style == PathStyle::Type && at_type_args(p))) {
    args = parse_generic_args(p);
  } else if (style == PathStyle::Type && p.peek_group(Delimiter::Parenthesis)) {
    args = parse_paren_args(p);
  } else {
    return segment;
  }
  if (!args) return nullptr;
  segment->children.emplace_back(p.tree(), args);
  return segment;
}

Node* parse_path_tokens(Parser& p, PathStyle style) {
  Node* path = p.make(NodeKind::Path);
  // In Plain style a leading `<` falls through to parse_segment, which reports a missing
  // identifier.
  if (at_punct(p, '<') && style != PathStyle::Plain) {
    Node* qself = parse_qself(p);
    if (!qself) return nullptr;
    path->children.emplace_back(p.tree(), qself);
    if (!p.expect_op("::", path)) return nullptr;
  } else if (p.peek_op("::")) {
    p.bump_op("::", path);
  }
  for (;;) {
    Node* segment = parse_segment(p, style);
    if (!segment) return nullptr;
    path->children.emplace_back(p.tree(), segment);
    // The `::` is consumed only when a segment follows it, so `a::{b}` or `a::*` yields `a` and
    // leaves the `::` for the caller.
    if (!p.peek_op("::") || !is_segment_ident(p.peek(2))) return path;
    p.bump_op("::", path);
  }
}

// A generic argument held in an invisible group: a type (`$t:ty`), else a
// const expression (`$e:expr`).
Node* parse_invisible_generic_arg(Parser& p) {
  auto as_type = [](Parser& q) {
    return q.read_invisible(NodeKind::GroupType, [&] { return parse_type(q); });
  };
  auto as_const = [](Parser& q) -> Node* {
    Node* expr = q.read_invisible(NodeKind::GroupExpr, [&] { return parse_expr(q); });
    if (!expr) return nullptr;
    Node* arg = q.make(NodeKind::ConstArg);
    arg->children.emplace_back(q.tree(), expr);
    return arg;
  };
  auto type_arg = [](Parser& q, Node* type) {
    Node* arg = q.make(NodeKind::TypeArg);
    arg->children.emplace_back(q.tree(), type);
    return arg;
  };
  if (at_const_arg(p)) return as_const(p);
  // During a second reading a group gets a single attempt, as a type. Trying both ways at each
  // level would double the work with every nested group.
  if (p.second_reading()) {
    Node* type = as_type(p);
    return type ? type_arg(p, type) : nullptr;
  }
  Parser::Checkpoint start = p.checkpoint();
  if (Node* type = as_type(p)) return type_arg(p, type);
  p.rewind(start);
  // Stays in force until as_const has returned, so groups inside the expression see
  // second_reading().
  Parser::SecondReading second(p);
  return as_const(p);
}

// `Name<..> = value` or `Name<..>: Bounds` read as a type first; `type` is
// the PathType of `Name<..>` when it is a single plain segment.
Node* assoc_item_arg(Parser& p, Node* type) {
  Node* path = type->children.front().node();
  // Returning null without reporting an error means "not an associated item", and
  // parse_generic_arg then keeps the type. This covers paths from an invisible group and paths
  // with more than one child, such as `a::B`, `::B` or `<T>::B`.
  if (path->delimited() || path->children.size() != 1) return nullptr;
  Node* segment = path->children.front().node();
  if (!segment || !segment->is(NodeKind::PathSegment) || segment->child(NodeKind::ParenArgs)) {
    return nullptr;
  }
  bool binding = at_punct(p, '=');
  Node* arg = p.make(binding ? NodeKind::AssocBinding : NodeKind::AssocConstraint);
  // The name and its generic arguments move into the new node, so `Item<'a> = u8` keeps `Item` and
  // `<'a>` ahead of the `=`.
  arg->children = std::move(segment->children);
  p.bump(arg);  // `=` or `:`
  Node* value;
  if (!binding) {
    value = parse_bounds(p);
  } else if (at_const_arg(p)) {
    value = parse_const_arg(p);
  } else {
    value = parse_type(p);
  }
  if (!value) return nullptr;
  arg->children.emplace_back(p.tree(), value);
  return arg;
}

Node* parse_generic_arg(Parser& p) {
  if (p.peek_lifetime()) {
    Node* lifetime = parse_lifetime(p);
    Node* arg = p.make(NodeKind::LifetimeArg);
    arg->children.emplace_back(p.tree(), lifetime);
    return arg;
  }
  if (p.at_invisible_group()) return parse_invisible_generic_arg(p);
  if (at_const_arg(p)) return parse_const_arg(p);
  Node* type = parse_type(p);
  if (!type) return nullptr;
  // A leading name can't be told from a type until the token after it is seen, hence the type is
  // read first and converted here.
  if (type->is(NodeKind::PathType) && (at_punct(p, '=') || at_single_colon(p))) {
    if (Node* assoc = assoc_item_arg(p, type)) return assoc;
    // Separates a real failure inside the value or bounds from a path that simply doesn't fit. In
    // the latter case a TypeArg is returned, and parse_generic_args reports the stray `=` or `:`.
    if (p.failed()) return nullptr;
  }
  Node* arg = p.make(NodeKind::TypeArg);
  arg->children.emplace_back(p.tree(), type);
  return arg;
}

}  // namespace

// The guard counts depth because paths recurse through their generic arguments: `A::<A::<..` comes
// back here once per level.
Node* parse_path(Parser& p, PathStyle style) {
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  // A path held in an invisible group (`$p:path`) keeps the group: the Path
  // node itself becomes invisible-delimited. A group holding more than a
  // path (`$m:meta`) is read through.
  if (p.at_invisible_group() && !p.second_reading()) {
    Parser::Checkpoint start = p.checkpoint();
    Node* whole = p.read_invisible(NodeKind::Path, [&] { return parse_path_tokens(p, style); });
    if (whole) return flatten_invisible(whole);
    // The group held more than a path, so the parser returns to its start and reads the path
    // through the group's edge.
    p.rewind(start);
    Parser::SecondReading second(p);
    return parse_path_tokens(p, style);
  }
  return parse_path_tokens(p, style);
}

Node* parse_lifetime(Parser& p) {
  if (!p.peek_lifetime()) return p.expected("lifetime");
  Node* lifetime = p.make(NodeKind::Lifetime);
  p.bump(lifetime);
  // A lifetime is two tokens, the quote and the name.
  p.bump(lifetime);
  return lifetime;
}

// The leading `::` is optional, so one function serves `Vec<T>` and `Vec::<T>`. As `>` is tested
// before each argument, `<>` and a trailing comma are valid.
Node* parse_generic_args(Parser& p) {
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  Node* args = p.make(NodeKind::GenericArgs);
  p.eat_op("::", args);
  if (!at_punct(p, '<')) return p.expected("`<`");
  p.bump(args);
  for (;;) {
    // `>>` and `>=` arrive as separate characters: take one `>`.
    if (at_punct(p, '>')) {
      // With `A<B<C>>` the inner list takes the first `>` and leaves the second to the outer one.
      p.bump(args);
      return args;
    }
    Node* arg = parse_generic_arg(p);
    if (!arg) return nullptr;
    args->children.emplace_back(p.tree(), arg);
    if (at_punct(p, ',')) {
      p.bump(args);
    } else if (!at_punct(p, '>')) {
      return p.expected("`,` or `>`");
    }
  }
}

}  // namespace quorel::syntax
