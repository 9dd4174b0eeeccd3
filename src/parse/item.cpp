#include "parse/item.h"

#include "syntax/grammar.h"
#include "syntax/printer.h"
#include "syntax/view.h"

namespace quorel::parse {

using syntax::Lookahead;
using syntax::Node;
using syntax::NodeKind;
using syntax::Parser;

namespace {

bool names_trait(const Node& impl) {
  return static_cast<bool>(syntax::ImplView::of(impl).for_kw);
}

// The item's attribute list becomes the outer attributes read in front of it.
void set_attributes(syntax::Tree& tree, Node& item, const Node& attrs) {
  item.children.insert(tree, item.children.begin(), attrs.children.begin(), attrs.children.end());
}

}  // namespace

syntax::Result<Item> read_item(const tokens::TokenStream& input) {
  auto tree = std::make_unique<syntax::Tree>();
  Parser p(input, *tree);
  Node* attrs = tree->make(NodeKind::Verbatim);
  if (!syntax::parse_outer_attrs(p, attrs)) return p.error();

  // One keyword decides; a leading `unsafe` is looked past, and the reader
  // starts again before it.
  Parser::Checkpoint start = p.checkpoint();
  Lookahead lookahead(p);
  if (lookahead.peek_ident("unsafe")) {
    p.bump(nullptr);
    lookahead = Lookahead(p);
  }
  Item item{Item::Kind::Trait, nullptr, nullptr};
  if (lookahead.peek_ident("pub") || lookahead.peek_ident("trait")) {
    item.kind = Item::Kind::Trait;
  } else if (lookahead.peek_ident("impl")) {
    item.kind = Item::Kind::Impl;
  } else {
    return lookahead.error();
  }
  p.rewind(start);
  item.node = item.kind == Item::Kind::Trait ? syntax::parse_trait(p) : syntax::parse_impl(p);
  if (!item.node || p.failed()) return p.error();
  if (item.kind == Item::Kind::Impl && !names_trait(*item.node)) {
    return syntax::Error::at("expected a trait impl", tokens::Span::call_site());
  }
  if (const tokens::TokenTree* left = p.peek()) {
    return syntax::Error::at("unexpected token", left->span());
  }
  set_attributes(*tree, *item.node, *attrs);
  item.tree = std::move(tree);
  return item;
}

tokens::TokenStream print_item(const Item& item) {
  return syntax::print(*item.node);
}

}  // namespace quorel::parse
