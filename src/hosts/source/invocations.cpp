#include "hosts/source/invocations.h"

#include <optional>

#include "syntax/grammar.h"
#include "syntax/node_class.h"
#include "syntax/parser.h"
#include "syntax/printer.h"
#include "syntax/visitor.h"

namespace quorel::hosts::source {

namespace {

using tokens::Delimiter;
using tokens::TokenStream;
using tokens::TokenStreamBuilder;
using tokens::TokenTree;

// The contents of `[...]` when they name the macro: the arguments (empty
// when there are none) or nothing.
std::optional<TokenStream> macro_arguments(const TokenStream& attribute) {
  size_t n = attribute.size();
  size_t at = 0;
  if (at >= n || !attribute[at].is_ident("quorel")) return std::nullopt;
  ++at;
  if (at + 2 < n && attribute[at].is_punct(':') && attribute[at].joint() &&
      attribute[at + 1].is_punct(':') && attribute[at + 2].is_ident("quorel")) {
    at += 3;
  }
  if (at == n) return TokenStream();
  if (at + 1 == n && attribute[at].is_group(Delimiter::Parenthesis)) {
    return attribute[at].stream();
  }
  return std::nullopt;
}

bool is_outer_attribute(const TokenStream& s, size_t hash) {
  return hash + 1 < s.size() && s[hash].is_punct('#') && s[hash + 1].is_group(Delimiter::Bracket);
}

// Token trees of macro invocations and macro_rules definitions are not Rust
// items yet: `name! (...)`, `macro_rules! name {...}`, and `#![...]`; nor
// are the arguments of an attribute, `#[...]`.
bool is_macro_body(const TokenStream& s, size_t group) {
  if (group >= 1 && s[group - 1].is_punct('!')) return true;
  if (group >= 1 && s[group - 1].is_punct('#') && s[group].is_group(Delimiter::Bracket)) {
    return true;
  }
  return group >= 2 && s[group - 2].is_punct('!') && s[group - 1].is_ident();
}

}  // namespace

namespace {

// Items found by the parser: exact item extents at any depth.
class InvocationFinder : public syntax::Visitor {
 public:
  std::vector<Invocation> found;

  syntax::Walk visit(syntax::Node& node) override {
    if (!syntax::is_item(node.kind)) return syntax::Walk::Continue;
    for (size_t i = 0; i < node.children.size(); ++i) {
      const syntax::Element& e = node.children[i];
      if (!e.is_node(syntax::NodeKind::Attr)) break;
      TokenStream attr = syntax::print(*e.node);
      if (attr.size() != 2 || !is_outer_attribute(attr, 0)) continue;
      std::optional<TokenStream> args = macro_arguments(attr[1].stream());
      if (!args) continue;
      TokenStreamBuilder item;
      for (size_t k = 0; k < node.children.size(); ++k) {
        if (k == i) continue;
        const syntax::Element& child = node.children[k];
        if (child.node) {
          syntax::print(*child.node, item);
        } else {
          item.push(child.token());
        }
      }
      TokenStream whole = syntax::print(node);
      found.push_back(Invocation{std::move(*args), item.finish(), attr[0].span(), attr[1].span(),
                                 whole[0].span(), whole[whole.size() - 1].span()});
      // Items inside it are its expansion's business.
      return syntax::Walk::Skip;
    }
    return syntax::Walk::Continue;
  }
};

}  // namespace

std::vector<Invocation> find_invocations(const TokenStream& file) {
  syntax::Tree tree;
  syntax::Parser parser(file, tree);
  syntax::Node* root = syntax::parse_file(parser);
  if (root && !parser.failed()) {
    InvocationFinder finder;
    syntax::walk(*root, finder);
    return std::move(finder.found);
  }
  // A file the parser does not read (newer or unstable syntax) is searched
  // token by token instead.
  return scan_invocations(file);
}

std::vector<Invocation> scan_invocations(const TokenStream& file) {
  std::vector<Invocation> found;
  struct Frame {
    const TokenStream* stream;
    size_t next;
  };
  std::vector<Frame> stack{{&file, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const TokenStream& s = *frame.stream;
    size_t i = frame.next;
    if (i >= s.size()) {
      stack.pop_back();
      continue;
    }
    std::optional<TokenStream> args;
    if (is_outer_attribute(s, i)) {
      args = macro_arguments(s[i + 1].stream());
    }
    if (!args) {
      frame.next = i + 1;
      if (s[i].is_group() && !is_macro_body(s, i)) stack.push_back({&s[i].stream(), 0});
      continue;
    }
    size_t start = i;
    while (start >= 2 && is_outer_attribute(s, start - 2)) start -= 2;
    size_t end = i + 2;
    while (end < s.size() && !s[end].is_group(Delimiter::Brace) && !s[end].is_punct(';')) ++end;
    if (end == s.size()) --end;  // the item runs to the end of the stream
    TokenStreamBuilder item;
    for (size_t k = start; k < i; ++k) item.push(s[k]);
    for (size_t k = i + 2; k <= end; ++k) item.push(s[k]);
    found.push_back(Invocation{std::move(*args), item.finish(), s[i].span(), s[i + 1].span(),
                               s[start].span(), s[end].span()});
    frame.next = end + 1;
  }
  return found;
}

}  // namespace quorel::hosts::source
