// Types: paths, references, pointers, slices and arrays, tuples, fn pointers,
// trait objects and `impl Trait`, macros, and the invisible groups of `$t:ty`.
#include "syntax/grammar.h"
#include "syntax/grammar_type_internal.h"

namespace quorel::syntax {

using tokens::Delimiter;
using tokens::TokenTree;

namespace detail {

// Looks ahead without consuming anything, and accepts the same openings that `parse_type_with`
// dispatches on, so a new form of type has to be added in both places. A true result does not
// promise a full type: `for` passes here, yet `parse_type_with` wants a `<` after it.
bool can_begin_type(const Parser& p) {
  const TokenTree* t = p.peek();
  if (!t) return false;
  if (t->is_group()) return t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::Bracket);
  if (t->is_punct()) {
    switch (t->ch()) {
      case '&':
      case '*':
      case '!':
      case '?':
      case '~':
      case '<':
        return true;
      // A lone `:` starts no type, but `::std::X` does, so the operator is tested as a whole.
      case ':':
        return p.peek_op("::");
      default:
        return false;
    }
  }
  if (!t->is_ident()) return false;
  // A raw identifier skips the word list: `r#dyn` is an ordinary name and is judged by
  // `is_segment_ident` alone.
  if (!t->raw()) {
    std::string_view s = t->text();
    if (s == "_" || s == "impl" || s == "dyn" || s == "fn" || s == "unsafe" || s == "extern" ||
        s == "for") {
      return true;
    }
  }
  return is_segment_ident(t);
}

// Null means either that no `->` is there or that the type after it failed. A caller that must
// tell these apart tests for `->` first, as `parse_fn_ptr` does.
Node* parse_ret_type_no_bounds(Parser& p) {
  if (!p.peek_op("->")) return nullptr;
  Node* ret = p.make(NodeKind::RetType);
  p.bump_op("->", ret);
  Node* type = parse_type_no_bounds(p);
  if (!type) return nullptr;
  ret->children.emplace_back(p.tree(), type);
  return ret;
}

}  // namespace detail

using namespace detail;

namespace {

Node* wrap_type(Parser& p, NodeKind kind, Node* child) {
  Node* node = p.make(kind);
  node->children.emplace_back(p.tree(), child);
  return node;
}

// `A + B` where a type was expected: a trait object without `dyn`, whose
// first bound the caller read.
Node* bare_trait_object(Parser& p, Node* first_bound, bool allow_plus) {
  // The first bound goes in ahead of the rest because children stand in source order. The result
  // is a DynTraitType even when no `+` follows, as for a lone `for<'a> Tr<'a>`.
  Node* bounds = p.make(NodeKind::Bounds);
  bounds->children.emplace_back(p.tree(), first_bound);
  if (!parse_bounds_with(p, bounds, allow_plus)) return nullptr;
  return wrap_type(p, NodeKind::DynTraitType, bounds);
}

// `impl Bounds` / `dyn Bounds`: at least one bound, only one where `+` would
// be ambiguous (`&dyn A + B` reads `&dyn A`).
Node* parse_bounded_type(Parser& p, NodeKind kind, bool allow_plus) {
  Node* type = p.make(kind);
  p.bump(type);  // `impl` / `dyn`
  // An empty list is legal elsewhere (`T:` gives an empty Bounds), so a missing bound has to be
  // caught here for `dyn` alone to be an error.
  if (!can_begin_bound(p)) return p.expected("trait bound");
  Node* bounds = parse_bounds_with(p, nullptr, allow_plus);
  if (!bounds) return nullptr;
  type->children.emplace_back(p.tree(), bounds);
  return type;
}

// What follows the path decides the node: `!` and a group make a MacroType, `+` turns the path
// into the first bound of a trait object, and otherwise it is a PathType. With `allow_plus` false,
// `T + B` yields `T` and leaves `+ B` to the caller.
Node* parse_path_type(Parser& p, bool allow_plus) {
  Node* path = parse_path(p, PathStyle::Type);
  if (!path) return nullptr;
  if (at_macro_bang(p)) {
    Node* call = parse_macro_call_rest(p, path);
    return wrap_type(p, NodeKind::MacroType, call);
  }
  if (allow_plus && at_punct(p, '+')) {
    return bare_trait_object(p, wrap_type(p, NodeKind::TraitBound, path), allow_plus);
  }
  return wrap_type(p, NodeKind::PathType, path);
}

// `()`, `(T)`, `(T,)`, `(A, B)`; `(Tr) + B` is a trait object.
Node* parse_paren_or_tuple(Parser& p, bool allow_plus) {
  // Starts as a TupleType and is relabelled after the closing parenthesis, since only then is it
  // known whether a comma was seen.
  Node* type = p.enter(NodeKind::TupleType, Delimiter::Parenthesis);
  if (!type) return nullptr;
  bool single = true;
  while (!p.at_end()) {
    // Parentheses end the ambiguity of `+`, so elements may carry bounds even when the caller's
    // `allow_plus` is false: `&(dyn A + B)` keeps both.
    Node* element = parse_type(p);
    if (!element) return nullptr;
    type->children.emplace_back(p.tree(), element);
    if (p.at_end()) break;
    if (!at_punct(p, ',')) return p.expected("`,` or `)`");
    p.bump(type);
    // One comma is enough to make a tuple. For `(u8,)` the loop then stops at the end of the group
    // with `single` false.
    single = false;
  }
  if (!p.leave()) return nullptr;
  // `()` never saw a comma either, so the empty check is what keeps it a tuple rather than a
  // ParenType.
  if (!single || type->children.empty()) return type;
  type->kind = NodeKind::ParenType;
  Node* inner = type->children.front().node();
  // Only a path can be reread as a bound. The nodes are relabelled in place: in `(Tr) + Send` the
  // ParenType becomes a ParenBound and its PathType a TraitBound, both keeping their children.
  // This has to wait for `leave`, because the `+` stands outside the group.
  if (allow_plus && at_punct(p, '+') && inner->is(NodeKind::PathType)) {
    type->kind = NodeKind::ParenBound;
    inner->kind = NodeKind::TraitBound;
    return bare_trait_object(p, type, allow_plus);
  }
  return type;
}

Node* parse_slice_or_array(Parser& p) {
  Node* type = p.enter(NodeKind::SliceType, Delimiter::Bracket);
  if (!type) return nullptr;
  Node* element = parse_type(p);
  if (!element) return nullptr;
  type->children.emplace_back(p.tree(), element);
  if (at_punct(p, ';')) {
    // `[T` reads alike for slices and arrays; the `;` settles it, and the node changes kind before
    // the length is added.
    type->kind = NodeKind::ArrayType;
    p.bump(type);
    Node* length = parse_expr(p);
    if (!length) return nullptr;
    type->children.emplace_back(p.tree(), length);
  } else if (!p.at_end()) {
    return p.expected("`;` or `]`");
  }
  if (!p.leave()) return nullptr;
  return type;
}

Node* parse_ref_type(Parser& p) {
  Node* type = p.make(NodeKind::RefType);
  p.bump(type);  // one `&`: `&&T` is a reference to a reference
  if (p.peek_lifetime()) type->children.emplace_back(p.tree(), parse_lifetime(p));
  p.eat_ident("mut", type);
  // The caller's `allow_plus` plays no part here: `&dyn A + B` reads `&dyn A` and leaves `+ B` in
  // either case.
  Node* referent = parse_type_no_bounds(p);
  if (!referent) return nullptr;
  type->children.emplace_back(p.tree(), referent);
  return type;
}

Node* parse_ptr_type(Parser& p) {
  Node* type = p.make(NodeKind::PtrType);
  p.bump(type);  // `*`
  if (!p.eat_ident("const", type) && !p.eat_ident("mut", type)) {
    return p.expected("`mut` or `const`");
  }
  Node* pointee = parse_type_no_bounds(p);
  if (!pointee) return nullptr;
  type->children.emplace_back(p.tree(), pointee);
  return type;
}

// `name: ...` or `...` ends a C-variadic parameter list.
Node* variadic(Parser& p, Node* param) {
  // Relabels the parameter node instead of making a new one, so attributes and a name already
  // attached to it stay.
  param->kind = NodeKind::Variadic;
  p.bump_op("...", param);
  return param;
}

Node* parse_fn_ptr_param(Parser& p) {
  Node* param = p.make(NodeKind::BareFnParam);
  if (!parse_outer_attrs(p, param)) return nullptr;
  if (p.peek_op("...")) return variadic(p, param);
  // The colon must be single, or the first segment of a type such as `a::B` would be taken for a
  // parameter name.
  if (p.peek_non_keyword_ident() && at_single_colon(p, 1)) {
    // Offset 2 looks past the name and the `:`, before either is consumed.
    if (p.peek_op("...", 2)) {
      // The Variadic layout names its binding with a pattern.
      bool wildcard = p.peek_ident("_");
      Node* name = p.make(wildcard ? NodeKind::WildcardPat : NodeKind::IdentPat);
      p.bump(name);
      param->children.emplace_back(p.tree(), name);
      p.bump(param);  // `:`
      return variadic(p, param);
    }
    // An ordinary parameter keeps its name and `:` as bare tokens, with no pattern node: `x: i32`
    // gives `BareFnParam x :` and the type.
    p.bump(param);
    p.bump(param);
  }
  Node* type = parse_type(p);
  if (!type) return nullptr;
  param->children.emplace_back(p.tree(), type);
  return param;
}

// for<'a>? unsafe? extern "abi"? fn(params) -> R, with the `for<...>`
// already read when present.
Node* parse_fn_ptr(Parser& p, Node* for_lifetimes) {
  Node* type = p.make(NodeKind::FnPtrType);
  if (for_lifetimes) type->children.emplace_back(p.tree(), for_lifetimes);
  p.eat_ident("unsafe", type);
  if (p.peek_ident("extern")) {
    Node* abi = p.make(NodeKind::Abi);
    p.bump(abi);
    // The ABI string is optional, so `extern fn()` has an Abi node holding just `extern`.
    if (p.peek_literal()) p.bump(abi);
    type->children.emplace_back(p.tree(), abi);
  }
  if (!p.expect_ident("fn", type)) return nullptr;
  Node* params = p.enter(NodeKind::FnPtrParams, Delimiter::Parenthesis);
  if (!params) return nullptr;
  while (!p.at_end()) {
    Node* param = parse_fn_ptr_param(p);
    if (!param) return nullptr;
    params->children.emplace_back(p.tree(), param);
    if (p.at_end()) break;
    if (!at_punct(p, ',')) return p.expected("`,` or `)`");
    p.bump(params);
  }
  if (!p.leave()) return nullptr;
  type->children.emplace_back(p.tree(), params);
  if (p.peek_op("->")) {
    Node* ret = parse_ret_type_no_bounds(p);
    if (!ret) return nullptr;
    type->children.emplace_back(p.tree(), ret);
  }
  return type;
}

// `for<'a>` then a fn pointer, or a trait object without `dyn`.
Node* parse_for_type(Parser& p, bool allow_plus) {
  Node* for_lifetimes = parse_for_lifetimes(p);
  if (!for_lifetimes) return nullptr;
  // `for<'a>` opens both forms, and only the word after it tells them apart.
  if (p.peek_ident("fn") || p.peek_ident("unsafe") || p.peek_ident("extern")) {
    return parse_fn_ptr(p, for_lifetimes);
  }
  Node* bound = p.make(NodeKind::TraitBound);
  bound->children.emplace_back(p.tree(), for_lifetimes);
  if (!parse_trait_bound_rest(p, bound)) return nullptr;
  return bare_trait_object(p, bound, allow_plus);
}

}  // namespace

namespace detail {

Node* parse_type_with(Parser& p, bool allow_plus) {
  // Every nested type comes back through this function, so this guard is what bounds the
  // recursion; it tests false once the input is too deep.
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  // The group's content is read with bounds allowed, since its edges delimit it: `&«dyn A + B»`
  // refers to the whole trait object.
  if (p.at_invisible_group()) {
    return p.read_invisible(NodeKind::GroupType, [&] { return parse_type(p); });
  }
  const TokenTree* t = p.peek();
  if (!t) return p.expected("type");
  if (t->is_group(Delimiter::Parenthesis)) return parse_paren_or_tuple(p, allow_plus);
  if (t->is_group(Delimiter::Bracket)) return parse_slice_or_array(p);
  if (t->is_punct('&')) return parse_ref_type(p);
  if (t->is_punct('*')) return parse_ptr_type(p);
  if (t->is_punct('!')) {
    Node* never = p.make(NodeKind::NeverType);
    p.bump(never);
    return never;
  }
  // `?Sized + Tr` without `dyn`: no bound has been read yet, hence the null list.
  if (t->is_punct('?') || t->is_punct('~')) {
    Node* bounds = parse_bounds_with(p, nullptr, allow_plus);
    return bounds ? wrap_type(p, NodeKind::DynTraitType, bounds) : nullptr;
  }
  if (t->is_ident() && !t->raw()) {
    std::string_view s = t->text();
    if (s == "_") {
      Node* infer = p.make(NodeKind::InferType);
      p.bump(infer);
      return infer;
    }
    if (s == "impl") return parse_bounded_type(p, NodeKind::ImplTraitType, allow_plus);
    // A keyword since 2018: `dyn ::a::Tr` is a trait object.
    if (s == "dyn") return parse_bounded_type(p, NodeKind::DynTraitType, allow_plus);
    if (s == "fn" || s == "unsafe" || s == "extern") return parse_fn_ptr(p, nullptr);
    // Without a `<` after it, `for` falls through to the path test, which refuses keywords, and
    // ends in `expected type`.
    if (s == "for" && at_punct(p, '<', 1)) return parse_for_type(p, allow_plus);
  }
  if (at_path_start(p)) return parse_path_type(p, allow_plus);
  return p.expected("type");
}

}  // namespace detail

Node* parse_type(Parser& p) {
  return parse_type_with(p, true);
}

Node* parse_type_no_bounds(Parser& p) {
  return parse_type_with(p, false);
}

// Unlike `parse_ret_type_no_bounds`, this takes all of `-> impl A + B`. Null is ambiguous here
// too: no arrow, or a type that failed.
Node* parse_ret_type(Parser& p) {
  if (!p.peek_op("->")) return nullptr;
  Node* ret = p.make(NodeKind::RetType);
  p.bump_op("->", ret);
  Node* type = parse_type(p);
  if (!type) return nullptr;
  ret->children.emplace_back(p.tree(), type);
  return ret;
}

}  // namespace quorel::syntax
