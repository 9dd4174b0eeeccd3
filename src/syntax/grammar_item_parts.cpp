// Small pieces of the item grammar: lookahead, names, ABIs, the plain paths
// of `use` trees and macro invocations, macro calls.
#include <string>

#include "syntax/grammar_item.h"
#include "syntax/keywords.h"

namespace quorel::syntax::item {

using tokens::Delimiter;

// `i` is a copy that steps over each qualifier present, once and in this order. For `const unsafe
// extern "C" fn` it goes from 0 to 4, where `fn` is found. Nothing is consumed.
bool at_fn_start(const Parser& p, size_t i) {
  if (p.peek_ident("const", i)) ++i;
  if (p.peek_ident("async", i)) ++i;
  if (p.peek_ident("unsafe", i) || p.peek_ident("safe", i)) ++i;
  if (p.peek_ident("extern", i)) {
    ++i;
    if (p.peek_literal(i)) ++i;
  }
  return p.peek_ident("fn", i);
}

// For `unsafe auto trait` the offset goes from 0 to 2. Qualifiers in another order, such as `auto
// unsafe trait`, do not match.
bool at_trait_start(const Parser& p, size_t i) {
  if (p.peek_ident("const", i)) ++i;
  if (p.peek_ident("unsafe", i)) ++i;
  if (p.peek_ident("auto", i)) ++i;
  return p.peek_ident("trait", i);
}

bool at_impl_start(const Parser& p, size_t i) {
  if (p.peek_ident("const", i)) ++i;
  if (p.peek_ident("unsafe", i)) ++i;
  return p.peek_ident("impl", i);
}

bool at_defaultness(const Parser& p, size_t i) {
  // The word after `default` decides: `default fn` is a qualifier, `default()` is not. A raw
  // identifier never counts as the keyword.
  if (!p.peek_ident("default", i)) return false;
  const tokens::TokenTree* next = p.peek(i + 1);
  return next && next->is_ident() && !next->raw() &&
         (keyword_properties(next->text()) & keyword::AfterDefault);
}

bool at_path_ident(const Parser& p, size_t i) {
  if (p.peek_non_keyword_ident(i)) return true;
  const tokens::TokenTree* t = p.peek(i);
  return t && t->is_ident() && !t->raw() && (keyword_properties(t->text()) & keyword::PathSegment);
}

// Returns a null pointer constant so that readers returning a node can pass it straight on. The
// raw test keeps `r#try` from being reported as a keyword.
std::nullptr_t expected_name(Parser& p, std::string_view what) {
  const tokens::TokenTree* t = p.peek();
  if (t && t->is_ident() && !t->raw() && (keyword_properties(t->text()) & keyword::Since2018)) {
    return p.fail("expected identifier, found `" + std::string(t->text()) +
                  "` (a keyword since the 2018 edition)");
  }
  return p.expected(what);
}

namespace {
std::nullptr_t name_expected(Parser& p) {
  return expected_name(p, "identifier");
}
}  // namespace

bool read_name(Parser& p, Node* into) {
  // peek_non_keyword_ident accepts `_`, which read_name_or_underscore relies on, so it has to be
  // excluded here.
  if (p.peek_non_keyword_ident() && !p.peek_ident("_")) {
    p.bump(into);
    return true;
  }
  name_expected(p);
  return false;
}

bool read_name_or_underscore(Parser& p, Node* into) {
  if (p.peek_non_keyword_ident()) {
    p.bump(into);
    return true;
  }
  name_expected(p);
  return false;
}

Node* read_abi(Parser& p) {
  Node* abi = p.make(NodeKind::Abi);
  if (!p.expect_ident("extern", abi)) return nullptr;
  if (p.peek_literal()) p.bump(abi);
  return abi;
}

Node* read_simple_path(Parser& p) {
  Node* path = p.make(NodeKind::Path);
  // `::` is two punctuation tokens, hence offset 2 for the word after it.
  if (p.peek_op("::") && at_path_ident(p, 2)) p.bump_op("::", path);
  for (;;) {
    if (!at_path_ident(p, 0)) return name_expected(p);
    Node* segment = p.make(NodeKind::PathSegment);
    p.bump(segment);
    path->children.emplace_back(p.tree(), segment);
    // A `::` with no path word behind it is left to the caller: in `a::*` the path is `a` and the
    // cursor stays at `::`.
    if (!p.peek_op("::") || !at_path_ident(p, 2)) return path;
    p.bump_op("::", path);
  }
}

Node* read_macro_call(Parser& p) {
  Node* call = p.make(NodeKind::MacroCall);
  Node* path = read_simple_path(p);
  if (!path) return nullptr;
  call->children.emplace_back(p.tree(), path);
  if (!p.expect_op("!", call)) return nullptr;
  // `macro_rules! name { ... }`
  if (p.peek_any_ident()) p.bump(call);
  const tokens::TokenTree* body = p.peek();
  // An invisible group is refused, since a macro body needs visible delimiters. A `;` after the
  // call is left unread.
  if (!body || !body->is_group() || body->delimiter() == Delimiter::None) {
    return p.expected("`(`, `[` or `{`");
  }
  p.bump(call);
  return call;
}

bool push_optional(Parser& p, Node* into, Node* node) {
  if (node) {
    into->children.emplace_back(p.tree(), node);
    return true;
  }
  // Null without a recorded error means that an optional piece was absent, which is success.
  return !p.failed();
}

}  // namespace quorel::syntax::item
