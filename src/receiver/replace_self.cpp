#include "receiver/replace_self.h"

#include <optional>
#include <string>
#include <utility>

#include "receiver/format_captures.h"
#include "receiver/format_macros.h"
#include "receiver/token_search.h"
#include "syntax/ast.h"
#include "syntax/node_class.h"
#include "syntax/view.h"
#include "syntax/visitor.h"

namespace quorel::receiver {

using syntax::Element;
using syntax::Node;
using syntax::NodeKind;
using tokens::TokenArena;
using tokens::TokenStream;
using tokens::TokenTree;

bool prepend_underscore_to_self(TokenTree& ident) {
  if (!ident.is_ident("self")) return false;
  ident = TokenTree::ident("__self", ident.span());
  return true;
}

namespace {

// The name of a macro path's last segment: `println` of `std::println`.
const TokenTree& last_segment_name(const Node& path) {
  const Node* last = syntax::PathView::of(path).segments.back.node();
  return *syntax::PathSegmentView::of(*last).name.token();
}

// A string literal of the format string with its `self` captures renamed,
// at the literal's span, or nothing.
std::optional<TokenTree> renamed_format_string(const TokenTree& literal, tokens::Host& host) {
  std::optional<std::string> text = rename_self_captures(literal.text());
  if (!text) return std::nullopt;
  return TokenTree::literal(host.keep(std::move(*text)), literal.span());
}

// The macro whose body is the group `stream[at]`: `name!(...)` with a
// standard formatting macro's name, and then its format string argument.
size_t format_argument_of_body(const TokenStream& stream, size_t at) {
  if (at < 2 || !stream[at - 1].is_punct('!') || !stream[at - 2].is_ident()) {
    return kNoFormatString;
  }
  return format_string_argument(stream[at - 2].text());
}

// The trees of `stream` with `self` renamed at every depth, in the host's
// arena, or null when it holds no `self`. `format_argument` is the
// comma-separated argument of `stream` that is a format string, whose
// captures are renamed too, or kNoFormatString; so are those of the
// formatting macros called inside. The trees are copied only
// from the first one that changes: most streams (and groups) have no
// `self`, and then nothing is made.
const TokenTree* renamed_trees(const TokenStream& stream, tokens::Host& host,
                               size_t format_argument) {
  TokenArena& arena = host.made_tokens();
  const size_t format_string = format_argument == kNoFormatString
                                   ? kNoFormatString
                                   : format_string_position(stream, format_argument);
  TokenTree* places = nullptr;
  for (size_t i = 0; i < stream.size(); ++i) {
    const TokenTree& t = stream[i];
    TokenTree changed;
    bool is_changed = false;
    if (t.is_ident("self")) {
      changed = t;
      is_changed = prepend_underscore_to_self(changed);
    } else if (t.is_group()) {
      const TokenStream& inner = t.stream();
      // A literal passed through a macro's `$fmt:expr` is an invisible group.
      const size_t inner_format_argument = i == format_string && t.is_group(tokens::Delimiter::None)
                                               ? 0
                                               : format_argument_of_body(stream, i);
      if (const TokenTree* renamed = renamed_trees(inner, host, inner_format_argument)) {
        changed = arena.group(t.delimiter(), renamed, inner.size(), t.span(), t.span(), t.span());
        is_changed = true;
      }
    } else if (i == format_string && t.is_literal()) {
      if (std::optional<TokenTree> renamed = renamed_format_string(t, host)) {
        changed = std::move(*renamed);
        is_changed = true;
      }
    }
    if (is_changed && places == nullptr) {
      places = arena.claim(stream.size());
      for (size_t j = 0; j < i; ++j) arena.put(places + j, stream[j]);
    }
    if (places != nullptr) arena.put(places + i, is_changed ? changed : t);
  }
  return places;
}

// An item invocation rewritten like a macro call: `macro_rules! name { }`
// and `...::select! name { }`.
bool is_rewritten_item_macro(const Node& macro_item) {
  const Node* call = syntax::MacroItemView::of(macro_item).call.node();
  const Node& path = *syntax::MacroCallView::of(*call).path.node();
  if (syntax::path_is_ident(path, "macro_rules")) return true;
  return last_segment_name(path).is_ident("select");
}

void replace_in_macro(syntax::Tree& tree, tokens::Host& host, Node& call, size_t format_argument) {
  const syntax::Slot body_slot = syntax::MacroCallView::of(call).body;
  const TokenTree& body = *body_slot.token();
  const TokenStream& inner = body.stream();
  if (contains_fn(inner)) return;
  if (const TokenTree* renamed = renamed_trees(inner, host, format_argument)) {
    call.children[body_slot.index()] = tree.leaf(host.made_tokens().group(
        body.delimiter(), renamed, inner.size(), body.span(), body.span(), body.span()));
  }
}

// Replaces the token child `slot` by `__self` when it is `self`.
void rename_slot(syntax::Tree& tree, Element& slot) {
  const TokenTree& token = slot.token();
  if (token.is_ident("self")) slot = tree.leaf(TokenTree::ident("__self", token.span()));
}

// It meets every node and token of every body: the kinds are tested in the
// walk's loop rather than behind a virtual call per child.
class ReplaceSelf {
 public:
  ReplaceSelf(syntax::Tree& tree, tokens::Host& host) : tree_(tree), host_(host) {}

  void run(Node& root) {
    syntax::walk_inline(
        root, [this](Node& node) { return enter(node); },
        [this](Node& parent, Element& e) {
          // Identifiers outside paths: bindings, fields, methods, labels.
          // Segment identifiers belong to the path rule.
          if (!parent.is(NodeKind::PathSegment)) rename_slot(tree_, e);
        });
  }

 private:
  // Before the children of `node`: whether to walk them. The plain kinds
  // are decided here, in the walk's loop; paths and macros out of it, so
  // that the loop keeps its registers.
  bool enter(Node& node) {
    if (node.kind != NodeKind::Path && node.kind != NodeKind::MacroCall &&
        node.kind != NodeKind::MacroItem) {
      return !syntax::is_item(node.kind);
    }
    return enter_path_or_macro(node);
  }

  [[gnu::noinline]] bool enter_path_or_macro(Node& node) {
    if (node.kind == NodeKind::Path) {
      rename_single_segment(node);
      return true;
    }
    enter_macro(node);
    return false;
  }

  void enter_macro(Node& node) {
    if (node.kind == NodeKind::MacroCall) {
      const Node& path = *syntax::MacroCallView::of(node).path.node();
      replace_in_macro(tree_, host_, node, format_string_argument(last_segment_name(path).text()));
    } else if (is_rewritten_item_macro(node)) {
      replace_in_macro(tree_, host_, *syntax::MacroItemView::of(node).call.node(), kNoFormatString);
    }
  }

  void rename_single_segment(Node& path) {
    // One bare segment, the commonest path of all.
    if (path.children.size() == 1) {
      if (Node* segment = path.children[0].node(); segment && segment->is(NodeKind::PathSegment)) {
        rename_name(*segment);
      }
      return;
    }
    // Paths are the commonest node of a body, and most are one bare
    // segment: find it without reading the whole path through its view.
    Node* segment = nullptr;
    for (const Element& e : path.children) {
      Node* child = e.node();
      if (child == nullptr) continue;
      if (!child->is(NodeKind::PathSegment) || segment != nullptr) return;  // a QSelf, or two
      segment = child;
    }
    if (segment != nullptr) rename_name(*segment);
  }

  void rename_name(Node& segment) {
    // A segment's name is its first child.
    Element& name = segment.children[0];
    if (name.is_token()) rename_slot(tree_, name);
  }

  syntax::Tree& tree_;
  tokens::Host& host_;
};

}  // namespace

void replace_self_in_block(syntax::Tree& tree, tokens::Host& host, Node& block) {
  ReplaceSelf(tree, host).run(block);
}

}  // namespace quorel::receiver
