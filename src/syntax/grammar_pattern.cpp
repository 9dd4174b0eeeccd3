// Patterns.
#include "syntax/grammar.h"
#include "syntax/grammar_type_internal.h"

namespace quorel::syntax {

using tokens::Delimiter;
using tokens::TokenTree;

using namespace detail;

namespace {

// Parses Rust patterns by recursive descent over token trees, building nodes whose children keep
// source order, punctuation included. parse_pattern gathers the `|` alternatives, and
// parse_pattern_no_top_alt picks the form of one alternative by peeking, since tokens once bumped
// are not put back. Bracketed lists, fields and bindings lead back into these two functions. A
// literal, path or group is parsed first and then offered to maybe_range, which makes it the start
// of a range if `..` follows. Null means failure and is passed up to the caller.
Node* wrap(Parser& p, NodeKind kind, Node* child) {
  Node* node = p.make(kind);
  node->children.emplace_back(p.tree(), child);
  return node;
}

// Bumps without checking, so callers test at_literal_like first. `-1` becomes one node with two
// children, `-` and `1`.
Node* parse_literal_pat(Parser& p) {
  Node* pat = p.make(NodeKind::LiteralPat);
  if (at_punct(p, '-')) p.bump(pat);
  p.bump(pat);
  return pat;
}

bool at_range_end(const Parser& p, size_t ahead) {
  return at_literal_like(p, ahead) || at_path_start(p, ahead);
}

// The end of a range: a literal, a path, or an invisible group of either.
Node* parse_range_end(Parser& p) {
  if (p.at_invisible_group()) {
    return p.read_invisible(NodeKind::GroupPat, [&] { return parse_range_end(p); });
  }
  if (at_literal_like(p)) return parse_literal_pat(p);
  if (!at_path_start(p)) return p.expected("range end");
  Node* path = parse_path(p, PathStyle::Expression);
  return path ? wrap(p, NodeKind::PathPat, path) : nullptr;
}

// `..`, `..=` or `...` and the end, after the start (null: none).
Node* parse_range_rest(Parser& p, Node* start) {
  Node* range = p.make(NodeKind::RangePat);
  if (start) range->children.emplace_back(p.tree(), start);
  // The longest operators are tried first because peek_op("..") also matches the front of `..=`
  // and `...`; taking `..` from `1..=5` would leave a stray `=`.
  std::string_view op = p.peek_op("..=") ? "..=" : p.peek_op("...") ? "..." : "..";
  bool inclusive = op.size() == 3;
  p.bump_op(op, range);
  // `..=` and `...` need an end, so parse_range_end runs even with nothing left and reports the
  // error for `1..=`. After `..` the end is optional: `3..` stops here.
  if (inclusive || at_range_end(p, 0)) {
    Node* end = parse_range_end(p);
    if (!end) return nullptr;
    range->children.emplace_back(p.tree(), end);
  }
  return range;
}

Node* maybe_range(Parser& p, Node* start) {
  return p.peek_op("..") ? parse_range_rest(p, start) : start;
}

// `(..)` as a TuplePat (or ParenPat), `[..]` as a SlicePat.
Node* parse_pattern_list(Parser& p, NodeKind kind, Delimiter delimiter, std::string_view close) {
  Node* list = p.enter(kind, delimiter);
  if (!list) return nullptr;
  while (!p.at_end()) {
    Node* element = parse_pattern(p);
    if (!element) return nullptr;
    list->children.emplace_back(p.tree(), element);
    if (p.at_end()) break;
    if (!at_punct(p, ',')) return p.expected("`,` or `" + std::string(close) + "`");
    // The comma is stored as a child, which lets parse_paren_pat tell `(a,)` with two children
    // from `(a)` with one.
    p.bump(list);
  }
  if (!p.leave()) return nullptr;
  return list;
}

Node* parse_paren_pat(Parser& p) {
  Node* pat = parse_pattern_list(p, NodeKind::TuplePat, Delimiter::Parenthesis, ")");
  // `(p)` without a comma is a parenthesized pattern; `(..)` stays a tuple.
  if (pat && pat->children.size() == 1 && !pat->children.front().is_node(NodeKind::RestPat)) {
    pat->kind = NodeKind::ParenPat;
  }
  return pat;
}

// ref? mut? name (@ pattern)?
Node* parse_ident_pat(Parser& p) {
  Node* pat = p.make(NodeKind::IdentPat);
  p.eat_ident("ref", pat);
  p.eat_ident("mut", pat);
  if (!at_plain_ident(p)) return p.expected("identifier");
  p.bump(pat);
  if (at_punct(p, '@')) {
    p.bump(pat);
    // Alternatives are excluded here, so in `a @ 1 | 2` the `|` is left to the enclosing
    // parse_pattern and the binding covers only `1`.
    Node* sub = parse_pattern_no_top_alt(p);
    if (!sub) return nullptr;
    pat->children.emplace_back(p.tree(), sub);
  }
  return pat;
}

Node* parse_field_pat(Parser& p, Node* attrs) {
  Node* field = p.make(NodeKind::FieldPat);
  // The attributes move in before anything else is added, so they stay ahead of the field name.
  field->children = std::move(attrs->children);
  // A single colon is required, so `a::b` is not taken for a named field. An index such as `0` is
  // accepted only in this form; without the colon it fails in parse_ident_pat.
  bool named = (at_plain_ident(p) || p.peek_literal()) && at_single_colon(p, 1);
  if (named) {
    p.bump(field);
    p.bump(field);
    Node* pat = parse_pattern(p);
    if (!pat) return nullptr;
    field->children.emplace_back(p.tree(), pat);
    return field;
  }
  Node* box = nullptr;
  if (p.peek_ident("box")) {
    // Unstable, but the compiler's parser reads it and gates it later.
    box = p.make(NodeKind::BoxPat);
    p.bump(box);
  }
  Node* shorthand = parse_ident_pat(p);
  if (shorthand && box) {
    box->children.emplace_back(p.tree(), shorthand);
    shorthand = box;
  }
  if (!shorthand) return nullptr;
  field->children.emplace_back(p.tree(), shorthand);
  return field;
}

Node* parse_struct_fields(Parser& p) {
  Node* fields = p.enter(NodeKind::StructPatFields, Delimiter::Brace);
  if (!fields) return nullptr;
  while (!p.at_end()) {
    // Attributes are read into a scratch node because it is not yet known whether a field or `..`
    // follows. A field takes them as its own children; before `..` they become siblings of the
    // RestPat.
    Node* attrs = p.make(NodeKind::Verbatim);
    if (!parse_outer_attrs(p, attrs)) return nullptr;
    if (p.peek_op("..") && !p.peek_op("..=")) {
      for (Element& attr : attrs->children) fields->children.push_back(p.tree(), std::move(attr));
      Node* rest = p.make(NodeKind::RestPat);
      p.bump_op("..", rest);
      fields->children.emplace_back(p.tree(), rest);
      // `..` must come last, and even a trailing comma after it is refused.
      if (!p.at_end()) return p.expected("`}`");
      break;
    }
    Node* field = parse_field_pat(p, attrs);
    if (!field) return nullptr;
    fields->children.emplace_back(p.tree(), field);
    if (p.at_end()) break;
    if (!at_punct(p, ',')) return p.expected("`,` or `}`");
    p.bump(fields);
  }
  if (!p.leave()) return nullptr;
  return fields;
}

// What follows a path: `(..)`, `{..}`, `!(..)`, a range, or nothing.
Node* parse_after_path(Parser& p, Node* path) {
  if (p.peek_group(Delimiter::Parenthesis)) {
    // Uses the list parser directly, not parse_paren_pat, so `Some(x)` keeps a TuplePat even with
    // one element and no comma.
    Node* elements = parse_pattern_list(p, NodeKind::TuplePat, Delimiter::Parenthesis, ")");
    if (!elements) return nullptr;
    Node* pat = wrap(p, NodeKind::TupleStructPat, path);
    pat->children.emplace_back(p.tree(), elements);
    return pat;
  }
  if (p.peek_group(Delimiter::Brace)) {
    Node* fields = parse_struct_fields(p);
    if (!fields) return nullptr;
    Node* pat = wrap(p, NodeKind::StructPat, path);
    pat->children.emplace_back(p.tree(), fields);
    return pat;
  }
  if (at_macro_bang(p)) return wrap(p, NodeKind::MacroPat, parse_macro_call_rest(p, path));
  return maybe_range(p, wrap(p, NodeKind::PathPat, path));
}

// The path a pattern in an invisible group stands for (`$p:path` then
// `(..)` or `{..}`), made the invisible-delimited Path; null when it is none.
Node* group_as_path(Parser& p, Node* group) {
  // The group was already parsed as a pattern, so its contents are converted here, not read again.
  // A lone `Foo` came out as an IdentPat; its single token is moved into a new one-segment path.
  // The size check keeps out `ref x` and `x @ p`, which are not paths.
  Node* inner = group->children.front().node();
  Node* path;
  if (inner->is(NodeKind::PathPat)) {
    path = inner->children.front().node();
    if (path->delimited()) return nullptr;
  } else if (inner->is(NodeKind::IdentPat) && inner->children.size() == 1) {
    Node* segment = p.make(NodeKind::PathSegment);
    segment->children.push_back(p.tree(), inner->children.front());
    path = wrap(p, NodeKind::Path, segment);
  } else {
    return nullptr;
  }
  // The path takes over the group's delimiter spans, so the invisible group is not lost when its
  // GroupPat is dropped.
  const Delimiters& spans = *group->group;
  p.tree().delimit(*path, Delimiters{Delimiter::None, spans.open, spans.close, spans.whole});
  return path;
}

Node* parse_group_pat(Parser& p) {
  Node* group = p.read_invisible(NodeKind::GroupPat, [&] { return parse_pattern(p); });
  if (!group) return nullptr;
  if (p.peek_group(Delimiter::Parenthesis) || p.peek_group(Delimiter::Brace) || at_macro_bang(p)) {
    // If the contents are no path, the group stays a GroupPat and the following token is left
    // unread.
    if (Node* path = group_as_path(p, group)) return parse_after_path(p, path);
  }
  return maybe_range(p, group);
}

}  // namespace

Node* parse_pattern(Parser& p) {
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  Node* alternatives = nullptr;
  // A leading `|` forces an OrPat even around a single alternative, as in `| A`; otherwise a lone
  // alternative is returned unwrapped.
  if (at_punct(p, '|')) {
    alternatives = p.make(NodeKind::OrPat);
    p.bump(alternatives);
  }
  Node* first = parse_pattern_no_top_alt(p);
  if (!first) return nullptr;
  if (!alternatives && !at_punct(p, '|')) return first;
  if (!alternatives) alternatives = p.make(NodeKind::OrPat);
  alternatives->children.emplace_back(p.tree(), first);
  while (at_punct(p, '|')) {
    p.bump(alternatives);
    Node* next = parse_pattern_no_top_alt(p);
    if (!next) return nullptr;
    alternatives->children.emplace_back(p.tree(), next);
  }
  return alternatives;
}

Node* parse_pattern_no_top_alt(Parser& p) {
  // Needs its own guard because `&`, `box` and `@` recurse straight into this function without
  // passing through parse_pattern.
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  if (p.at_invisible_group()) return parse_group_pat(p);
  const TokenTree* t = p.peek();
  if (!t) return p.expected("pattern");
  if (t->is_group(Delimiter::Parenthesis)) return parse_paren_pat(p);
  if (t->is_group(Delimiter::Bracket)) {
    return parse_pattern_list(p, NodeKind::SlicePat, Delimiter::Bracket, "]");
  }
  if (t->is_punct('&')) {
    Node* pat = p.make(NodeKind::RefPat);
    p.bump(pat);  // one `&`: `&&x` is a reference to a reference
    p.eat_ident("mut", pat);
    Node* inner = parse_pattern_no_top_alt(p);
    if (!inner) return nullptr;
    pat->children.emplace_back(p.tree(), inner);
    return pat;
  }
  if (p.peek_op("..")) {
    // Each dot is a token of its own, so offset 2 looks just past `..`. Thus `..4` is a range,
    // while `..` before a comma or the end is a RestPat.
    if (p.peek_op("..=") || p.peek_op("...") || at_range_end(p, 2)) {
      return parse_range_rest(p, nullptr);
    }
    Node* rest = p.make(NodeKind::RestPat);
    p.bump_op("..", rest);
    return rest;
  }
  // Tested before names so that `true` becomes a LiteralPat and not a binding.
  if (at_literal_like(p)) return maybe_range(p, parse_literal_pat(p));
  // Raw identifiers skip the keyword forms: `r#ref` is a name, not a modifier.
  if (t->is_ident() && !t->raw()) {
    std::string_view s = t->text();
    if (s == "_") {
      Node* pat = p.make(NodeKind::WildcardPat);
      p.bump(pat);
      return pat;
    }
    if (s == "ref" || s == "mut") return parse_ident_pat(p);
    if (s == "const" && p.peek_group(Delimiter::Brace, 1)) {
      Node* pat = p.make(NodeKind::ConstBlockPat);
      p.bump(pat);
      Node* block = parse_block(p);
      if (!block) return nullptr;
      pat->children.emplace_back(p.tree(), block);
      return pat;
    }
    // `box` at the end of the input or before `::` is left to the name and path handling below.
    if (s == "box" && p.peek(1) && !p.peek_op("::", 1)) {
      Node* pat = p.make(NodeKind::BoxPat);
      p.bump(pat);
      Node* inner = parse_pattern_no_top_alt(p);
      if (!inner) return nullptr;
      pat->children.emplace_back(p.tree(), inner);
      return pat;
    }
  }
  // A lone name binds; a name followed by `::`, `(`, `{`, `!` or a range
  // operator is a path.
  if (at_plain_ident(p)) {
    const TokenTree* next = p.peek(1);
    bool path_like = next && (p.peek_op("::", 1) || next->is_group(Delimiter::Parenthesis) ||
                              next->is_group(Delimiter::Brace) || p.peek_op("..", 1) ||
                              (next->is_punct('!') && p.peek(2) && p.peek(2)->is_group()));
    // `!` counts only with a group after it, so `x!` binds `x` and leaves `!` unread.
    if (!path_like) return parse_ident_pat(p);
  }
  // `Self` arrives here even when it stands alone, and so does `<T as Tr>::C`; neither is a plain
  // name.
  if (at_path_start(p)) {
    Node* path = parse_path(p, PathStyle::Expression);
    if (!path) return nullptr;
    return parse_after_path(p, path);
  }
  return p.expected("pattern");
}

}  // namespace quorel::syntax
