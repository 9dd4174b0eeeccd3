#include "expand/param_attrs.h"

#include <string_view>

#include "syntax/ast.h"
#include "syntax/view.h"

namespace quorel::expand {

using syntax::Node;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

// Nested `cfg_attr`s deeper than this are left alone rather than walked.
constexpr int kMaxCfgAttrDepth = 16;

bool is_lint_level(std::string_view name) {
  return name == "allow" || name == "expect" || name == "warn" || name == "deny" ||
         name == "forbid";
}

// One attribute inside `cfg_attr(predicate, attr, ...)`: trees [begin, end)
// of its stream.
struct Part {
  size_t begin, end;
};

// The next comma-separated part of `stream` from `at`.
Part next_part(const TokenStream& stream, size_t at) {
  size_t end = at;
  while (end < stream.size() && !stream[end].is_punct(',')) ++end;
  return {at, end};
}

// A lone identifier `name` at the front of the part, not a path's first
// segment.
bool starts_with_name(const TokenStream& stream, Part part) {
  if (part.begin == part.end || !stream[part.begin].is_ident() || stream[part.begin].raw()) {
    return false;
  }
  return part.begin + 1 == part.end || !stream[part.begin + 1].is_punct(':');
}

bool governs(std::string_view name, const TokenStream& stream, Part part, int depth);

// The attributes of a `cfg_attr` group all govern bindings, and there is one.
bool cfg_attr_governs(const TokenTree& group, int depth) {
  if (!group.is_group(tokens::Delimiter::Parenthesis) || depth > kMaxCfgAttrDepth) return false;
  const TokenStream& inner = group.stream();
  Part part = next_part(inner, 0);  // the predicate
  bool any = false;
  while (part.end < inner.size()) {
    part = next_part(inner, part.end + 1);
    if (part.begin == part.end && part.end == inner.size()) break;  // a trailing comma
    if (!starts_with_name(inner, part)) return false;
    if (!governs(inner[part.begin].text(), inner, part, depth)) return false;
    any = true;
  }
  return any;
}

bool governs(std::string_view name, const TokenStream& stream, Part part, int depth) {
  if (name == "cfg" || is_lint_level(name)) return true;
  return name == "cfg_attr" && part.end - part.begin == 2 &&
         cfg_attr_governs(stream[part.begin + 1], depth + 1);
}

// The trees of a `cfg_attr` group's stream with each `expect` attribute read
// as `allow`, in `arena`, or null when it has none.
const TokenTree* allow_for_expect(const TokenStream& stream, tokens::TokenArena& arena, int depth) {
  TokenTree* places = nullptr;
  Part part = next_part(stream, 0);  // the predicate stays
  while (part.end < stream.size()) {
    part = next_part(stream, part.end + 1);
    if (part.begin == part.end) continue;
    const TokenTree& name = stream[part.begin];
    TokenTree changed;
    size_t at = part.begin;
    if (name.is_ident("expect")) {
      changed = TokenTree::ident("allow", name.span());
    } else if (name.is_ident("cfg_attr") && part.end - part.begin == 2 &&
               depth < kMaxCfgAttrDepth) {
      const TokenTree& group = stream[++at];
      const TokenStream& inner = group.stream();
      const TokenTree* trees = allow_for_expect(inner, arena, depth + 1);
      if (!trees) continue;
      changed = arena.group(group.delimiter(), trees, inner.size(), group.span_open(),
                            group.span_close(), group.span());
    } else {
      continue;
    }
    if (!places) {
      places = arena.claim(stream.size());
      for (size_t j = 0; j < stream.size(); ++j) arena.put(places + j, stream[j]);
    }
    arena.put(places + at, changed);
  }
  return places;
}

}  // namespace

bool governs_bindings(const Node& attr) {
  const Node& body = *syntax::AttrView::of(attr).body.node();
  const Node& path = *syntax::AttrBodyView::of(body).path.node();
  for (std::string_view name : {"cfg", "allow", "expect", "warn", "deny", "forbid"}) {
    if (syntax::path_is_ident(path, name)) return true;
  }
  if (!syntax::path_is_ident(path, "cfg_attr") || body.children.size() != 2) return false;
  const syntax::Element& args = body.children[1];
  return args.is_token() && cfg_attr_governs(args.token(), 0);
}

void expectations_to_allow(syntax::Tree& tree, tokens::TokenArena& arena, Node& attr) {
  Node& body = *syntax::AttrView::of(attr).body.node();
  Node& path = *syntax::AttrBodyView::of(body).path.node();
  if (syntax::path_is_ident(path, "expect")) {
    Node& segment = *syntax::PathView::of(path).segments.node();
    const syntax::Slot name = syntax::PathSegmentView::of(segment).name;
    segment.children[name.index()] = tree.leaf(TokenTree::ident("allow", name.token()->span()));
    return;
  }
  if (!syntax::path_is_ident(path, "cfg_attr") || body.children.size() != 2 ||
      !body.children[1].is_token()) {
    return;
  }
  const TokenTree& group = body.children[1].token();
  if (!group.is_group()) return;
  const TokenStream& inner = group.stream();
  if (const TokenTree* trees = allow_for_expect(inner, arena, 0)) {
    body.children[1] = tree.leaf(arena.group(group.delimiter(), trees, inner.size(),
                                             group.span_open(), group.span_close(), group.span()));
  }
}

}  // namespace quorel::expand
