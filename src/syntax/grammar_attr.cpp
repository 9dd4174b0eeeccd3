// Attributes and visibility.
#include "syntax/grammar.h"
#include "syntax/grammar_type_internal.h"

namespace quorel::syntax {

using tokens::Delimiter;
using tokens::TokenTree;

using namespace detail;

namespace {

bool at_outer_attr(const Parser& p) {
  return at_punct(p, '#') && p.peek_group(Delimiter::Bracket, 1);
}

bool at_inner_attr(const Parser& p) {
  return at_punct(p, '#') && at_punct(p, '!', 1) && p.peek_group(Delimiter::Bracket, 2);
}

// The path of an attribute; `unsafe(...)` wraps an attribute in a group.
Node* parse_attr_path(Parser& p) {
  if (p.peek_ident("unsafe") && p.peek_group(Delimiter::Parenthesis, 1)) {
    Node* segment = p.make(NodeKind::PathSegment);
    p.bump(segment);
    Node* path = p.make(NodeKind::Path);
    path->children.emplace_back(p.tree(), segment);
    return path;
  }
  return parse_path(p, PathStyle::Plain);
}

// # !? [path rest] — the rest stays raw: a group, or `=` and the value.
Node* parse_attr(Parser& p, bool inner) {
  Node* attr = p.make(NodeKind::Attr);
  p.bump(attr);
  if (inner) p.bump(attr);
  Node* body = p.enter(NodeKind::AttrBody, Delimiter::Bracket);
  if (!body) return nullptr;
  Node* path = parse_attr_path(p);
  if (!path) return nullptr;
  body->children.emplace_back(p.tree(), path);
  if (at_punct(p, '=')) {
    p.bump(body);
    if (p.at_end()) return p.expected("attribute value");
    while (!p.at_end()) p.bump(body);
  } else if (const TokenTree* t = p.peek(); t && t->is_group()) {
    p.bump(body);
    if (!p.at_end()) return p.expected("`]`");
  } else if (!p.at_end()) {
    return p.expected("`=`, `(`, `[`, `{` or `]`");
  }
  if (!p.leave()) return nullptr;
  attr->children.emplace_back(p.tree(), body);
  return attr;
}

// crate | self | super | in path — the content of a restriction group.
bool is_restriction(const TokenTree& group) {
  const tokens::TokenStream& inside = group.stream();
  if (inside.empty()) return false;
  const TokenTree& first = inside[0];
  if (first.is_ident("in")) return true;
  return inside.size() == 1 &&
         (first.is_ident("crate") || first.is_ident("self") || first.is_ident("super"));
}

Node* parse_visibility_tokens(Parser& p) {
  if (!p.peek_ident("pub")) return nullptr;
  Node* vis = p.make(NodeKind::Visibility);
  p.bump(vis);
  // `pub (T)` in a tuple struct field is `pub` and the type `(T)`.
  const TokenTree* group = p.peek();
  if (!group || !group->is_group(Delimiter::Parenthesis) || !is_restriction(*group)) return vis;
  Node* restriction = p.enter(NodeKind::VisRestriction, Delimiter::Parenthesis);
  if (!restriction) return nullptr;
  if (p.eat_ident("in", restriction)) {
    Node* path = parse_path(p, PathStyle::Plain);
    if (!path) return nullptr;
    restriction->children.emplace_back(p.tree(), path);
  } else {
    p.bump(restriction);
  }
  if (!p.at_end()) return p.expected("`)`");
  if (!p.leave()) return nullptr;
  vis->children.emplace_back(p.tree(), restriction);
  return vis;
}

}  // namespace

bool parse_outer_attrs(Parser& p, Node* into) {
  for (;;) {
    if (at_inner_attr(p)) {
      p.fail("an inner attribute is not permitted here");
      return false;
    }
    if (!at_outer_attr(p)) return true;
    Node* attr = parse_attr(p, false);
    if (!attr) return false;
    into->children.emplace_back(p.tree(), attr);
  }
}

bool parse_inner_attrs(Parser& p, Node* into) {
  while (at_inner_attr(p)) {
    Node* attr = parse_attr(p, true);
    if (!attr) return false;
    into->children.emplace_back(p.tree(), attr);
  }
  return true;
}

Node* parse_visibility(Parser& p) {
  // A `$vis` group keeps its delimiters: the Visibility node becomes
  // invisible-delimited. A group holding more than a visibility (an item)
  // is read through.
  if (p.at_invisible_group() && p.peek_ident("pub") && !p.second_reading()) {
    Parser::Checkpoint start = p.checkpoint();
    Node* whole =
        p.read_invisible(NodeKind::Visibility, [&] { return parse_visibility_tokens(p); });
    if (whole) return flatten_invisible(whole);
    p.rewind(start);
    Parser::SecondReading second(p);
    return parse_visibility_tokens(p);
  }
  return parse_visibility_tokens(p);
}

}  // namespace quorel::syntax
