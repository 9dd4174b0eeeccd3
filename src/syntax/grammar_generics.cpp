// Bounds, generic parameters, where clauses and `for<...>` binders.
#include "syntax/grammar.h"
#include "syntax/grammar_type_internal.h"

namespace quorel::syntax {

using tokens::Delimiter;
using tokens::TokenTree;

namespace detail {

namespace {

// `[const]`, the conditionally-const modifier of a bound.
bool at_maybe_const(const Parser& p) {
  const TokenTree* t = p.peek();
  // The size test comes first so that reading element 0 is valid. It also keeps `[const]` apart
  // from types in brackets: `[u8; 4]` holds four tokens and fails here, `[T]` holds one and fails
  // on the word.
  if (!t || !t->is_group(Delimiter::Bracket) || t->stream().size() != 1) return false;
  const TokenTree& word = t->stream()[0];
  return word.is_ident("const");
}

}  // namespace

// Pure lookahead that consumes nothing. parse_bounds_with asks it before each bound, so a false
// answer ends the list without an error.
bool can_begin_bound(const Parser& p) {
  if (p.peek_lifetime() || at_punct(p, '?') || at_punct(p, '~') || at_maybe_const(p)) return true;
  if (p.peek_group(Delimiter::Parenthesis)) return true;
  if (p.peek_ident("for") || p.peek_ident("const") || p.peek_ident("async")) return true;
  // parse_bound repeats this two-token test to choose parse_use_bound, so the two conditions must
  // stay the same.
  if (p.peek_ident("use") && at_punct(p, '<', 1)) return true;
  return is_segment_ident(p.peek()) || p.peek_op("::");
}

// Fills a node made by the caller, which may already hold a `for<...>` binder. Children go in
// source order, so the modifiers have to be taken before the path. Each modifier is optional, but
// the path is not: null means that parse_path failed.
Node* parse_trait_bound_rest(Parser& p, Node* bound) {
  // Modifiers in rustc's order: `[const]` | `~const` | `const`, `async`, `?`.
  if (at_maybe_const(p)) {
    p.bump(bound);  // the group, kept whole
  } else if (at_punct(p, '~') && p.peek_ident("const", 1)) {
    // Both tokens, `~` and `const`, were seen by the test above, so neither bump needs a check.
    p.bump(bound);
    p.bump(bound);
  } else {
    p.eat_ident("const", bound);
  }
  p.eat_ident("async", bound);
  if (at_punct(p, '?')) p.bump(bound);
  Node* path = parse_path(p, PathStyle::Type);
  if (!path) return nullptr;
  bound->children.emplace_back(p.tree(), path);
  return bound;
}

}  // namespace detail

using namespace detail;

namespace {

Node* parse_trait_bound(Parser& p) {
  Node* bound = p.make(NodeKind::TraitBound);
  // For `for<'a> Fn(&'a u8)` the binder becomes the first child, and the path follows once
  // parse_trait_bound_rest has looked for modifiers.
  if (p.peek_ident("for") && at_punct(p, '<', 1)) {
    Node* binder = parse_for_lifetimes(p);
    if (!binder) return nullptr;
    bound->children.emplace_back(p.tree(), binder);
  }
  return parse_trait_bound_rest(p, bound);
}

// use<'a, T> — the captured names stay raw tokens.
Node* parse_use_bound(Parser& p) {
  // The caller must have seen `use` and `<`, because the first two bumps check nothing.
  Node* bound = p.make(NodeKind::UseBound);
  p.bump(bound);  // `use`
  p.bump(bound);  // `<`
  while (!at_punct(p, '>')) {
    // Without this test an unclosed list would never meet its `>` and the loop would not end.
    if (p.at_end()) return p.expected("`>`");
    p.bump(bound);
  }
  p.bump(bound);
  return bound;
}

// The lookahead picks the reader: lifetime, `use<...>`, parentheses, and a trait bound for the
// rest. Inside parentheses only parse_trait_bound is called, not this function again, so
// `(?Sized)` is read but a nested pair gets no ParenBound of its own.
Node* parse_bound(Parser& p) {
  if (p.peek_lifetime()) return parse_lifetime(p);
  if (p.peek_ident("use") && at_punct(p, '<', 1)) return parse_use_bound(p);
  if (p.peek_group(Delimiter::Parenthesis)) {
    Node* paren = p.enter(NodeKind::ParenBound, Delimiter::Parenthesis);
    if (!paren) return nullptr;
    Node* inner = parse_trait_bound(p);
    if (!inner) return nullptr;
    paren->children.emplace_back(p.tree(), inner);
    // Between enter and leave the end is that of the group, so a leftover token as in `(A B)` is
    // reported here, before the cursor moves back out.
    if (!p.at_end()) return p.expected("`)`");
    if (!p.leave()) return nullptr;
    return paren;
  }
  return parse_trait_bound(p);
}

// The default of a const parameter: a literal, a block, or a path.
Node* parse_const_default(Parser& p) {
  // All three forms come out as a ConstArg: an invisible group as ConstArg over GroupExpr, a path
  // as ConstArg over PathExpr, and the rest straight from parse_const_arg.
  if (p.at_invisible_group()) {
    Node* expr = p.read_invisible(NodeKind::GroupExpr, [&] { return parse_expr(p); });
    if (!expr) return nullptr;
    Node* arg = p.make(NodeKind::ConstArg);
    arg->children.emplace_back(p.tree(), expr);
    return arg;
  }
  if (at_const_arg(p)) return parse_const_arg(p);
  if (!at_path_start(p)) return p.expected("a literal, a block or a path");
  Node* path = parse_path(p, PathStyle::Expression);
  if (!path) return nullptr;
  Node* expr = p.make(NodeKind::PathExpr);
  expr->children.emplace_back(p.tree(), path);
  Node* arg = p.make(NodeKind::ConstArg);
  arg->children.emplace_back(p.tree(), expr);
  return arg;
}

// `:` and its bounds, when present, into `node`.
bool parse_colon_bounds(Parser& p, Node* node) {
  // A missing `:` counts as success and leaves `node` as it was; false means only that the bounds
  // failed to parse. `T:` with nothing after it is accepted too, and gets an empty Bounds node.
  if (!at_single_colon(p)) return true;
  p.bump(node);
  Node* bounds = parse_bounds(p);
  if (!bounds) return false;
  node->children.emplace_back(p.tree(), bounds);
  return true;
}

// A where predicate's `:` and bounds, which it cannot do without.
Node* finish_predicate(Parser& p, Node* predicate) {
  // Tested here because parse_colon_bounds would take a missing `:` as success.
  if (!at_single_colon(p)) return p.expected("`:`");
  return parse_colon_bounds(p, predicate) ? predicate : nullptr;
}

// The token at hand (a `:` or `=`) and the type after it, into `param`.
bool parse_marked_type(Parser& p, Node* param) {
  p.bump(param);
  Node* type = parse_type(p);
  if (!type) return false;
  param->children.emplace_back(p.tree(), type);
  return true;
}

Node* parse_generic_param(Parser& p) {
  // The attributes come before the token that tells the kind of parameter, so they wait in a
  // temporary node until `start` moves them to the front of the real one. `start` empties that
  // node, so it may run once per parameter.
  Node* attrs = p.make(NodeKind::Verbatim);
  if (!parse_outer_attrs(p, attrs)) return nullptr;
  auto start = [&](NodeKind kind) {
    Node* param = p.make(kind);
    param->children = std::move(attrs->children);
    return param;
  };
  if (p.peek_lifetime()) {
    Node* param = start(NodeKind::LifetimeParam);
    param->children.emplace_back(p.tree(), parse_lifetime(p));
    return parse_colon_bounds(p, param) ? param : nullptr;
  }
  // For `const N: usize = 3` the children are `const`, `N`, `:`, the type, `=` and a ConstArg. The
  // type is required and the default is optional.
  if (p.peek_ident("const") && at_plain_ident(p, 1)) {
    Node* param = start(NodeKind::ConstParam);
    p.bump(param);
    p.bump(param);
    if (!at_single_colon(p)) return p.expected("`:`");
    if (!parse_marked_type(p, param)) return nullptr;
    if (at_punct(p, '=')) {
      p.bump(param);
      Node* value = parse_const_default(p);
      if (!value) return nullptr;
      param->children.emplace_back(p.tree(), value);
    }
    return param;
  }
  if (!at_plain_ident(p)) return p.expected("generic parameter");
  Node* param = start(NodeKind::TypeParam);
  p.bump(param);
  // Bounds come before the default, as in `T: Clone = u8`. Each part may be absent.
  if (!parse_colon_bounds(p, param)) return nullptr;
  if (at_punct(p, '=') && !parse_marked_type(p, param)) return nullptr;
  return param;
}

Node* parse_where_predicate(Parser& p) {
  if (p.peek_lifetime()) {
    Node* predicate = p.make(NodeKind::LifetimePredicate);
    predicate->children.emplace_back(p.tree(), parse_lifetime(p));
    return finish_predicate(p, predicate);
  }
  Node* predicate = p.make(NodeKind::TypePredicate);
  // A binder in front of the type belongs to the whole predicate: in `for<'a> &'a T: Tr` it
  // becomes a child of TypePredicate, not of the bound.
  if (p.peek_ident("for") && at_punct(p, '<', 1)) {
    Node* binder = parse_for_lifetimes(p);
    if (!binder) return nullptr;
    predicate->children.emplace_back(p.tree(), binder);
  }
  Node* type = parse_type(p);
  if (!type) return nullptr;
  predicate->children.emplace_back(p.tree(), type);
  return finish_predicate(p, predicate);
}

}  // namespace

namespace detail {

// With null `bounds` this starts a new list. Otherwise it continues a list whose earlier bounds
// the caller has read, and goes on only at a `+`. When `allow_plus` is false, a new list takes at
// most one bound and a given list comes back unchanged.
Node* parse_bounds_with(Parser& p, Node* bounds, bool allow_plus) {
  // Bounds can contain types that contain bounds again; the guard must live until the return so
  // that it covers this recursion.
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  if (!bounds) {
    bounds = p.make(NodeKind::Bounds);
  } else if (!allow_plus || !at_punct(p, '+')) {
    return bounds;
  } else {
    p.bump(bounds);
  }
  // `A + B +` is read as A, `+`, B, `+`, and then the test fails, so a trailing `+` is kept and an
  // empty list is valid.
  while (can_begin_bound(p)) {
    Node* bound = parse_bound(p);
    if (!bound) return nullptr;
    bounds->children.emplace_back(p.tree(), bound);
    if (!allow_plus || !at_punct(p, '+')) break;
    p.bump(bounds);
  }
  return bounds;
}

}  // namespace detail

Node* parse_bounds(Parser& p) {
  return parse_bounds_with(p, nullptr, true);
}

Node* parse_generic_params(Parser& p) {
  Node* params = p.make(NodeKind::GenericParams);
  // Without `<` the result is an empty node rather than null, so callers can take null as an
  // error.
  if (!at_punct(p, '<')) return params;
  p.bump(params);
  for (;;) {
    // Testing for `>` at the head of the loop accepts both `<>` and a trailing comma, as in
    // `<T,>`.
    if (at_punct(p, '>')) {
      p.bump(params);
      return params;
    }
    Node* param = parse_generic_param(p);
    if (!param) return nullptr;
    params->children.emplace_back(p.tree(), param);
    if (at_punct(p, ',')) {
      p.bump(params);
    } else if (!at_punct(p, '>')) {
      return p.expected("`,` or `>`");
    }
  }
}

Node* parse_where_clause(Parser& p) {
  // Null here means that there is no clause, while null further down means an error; the caller
  // has to ask the parser whether it failed, as item::push_optional does.
  if (!p.peek_ident("where")) return nullptr;
  Node* clause = p.make(NodeKind::WhereClause);
  p.bump(clause);
  // Ends before `{`, `;` or `=` (none of which begins a predicate).
  while (p.peek_lifetime() || can_begin_type(p)) {
    Node* predicate = parse_where_predicate(p);
    if (!predicate) return nullptr;
    clause->children.emplace_back(p.tree(), predicate);
    if (!at_punct(p, ',')) break;
    p.bump(clause);
  }
  return clause;
}

Node* parse_for_lifetimes(Parser& p) {
  Node* binder = p.make(NodeKind::ForLifetimes);
  if (!p.expect_ident("for", binder)) return nullptr;
  // parse_generic_params accepts a missing `<`, so a binder has to insist on it first.
  if (!at_punct(p, '<')) return p.expected("`<`");
  Node* params = parse_generic_params(p);
  if (!params) return nullptr;
  binder->children.emplace_back(p.tree(), params);
  return binder;
}

}  // namespace quorel::syntax
