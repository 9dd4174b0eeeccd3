/*
 * Reads a trait definition or trait impl in stages from one parser, building the nodes in a tree
 * the reader owns. Reading the head settles the kind and enters the item list; that kind then
 * picks the parser for each member. Members are returned unattached, so the caller decides whether
 * to keep them. Errors raised here go to error_, while syntax errors stay in the parser.
 */
#include "parse/item.h"

#include <vector>

#include "syntax/grammar.h"
#include "syntax/view.h"

namespace quorel::parse {

using syntax::Lookahead;
using syntax::Node;
using syntax::NodeKind;
using syntax::Parser;

ItemReader::ItemReader(const tokens::TokenStream& input)
    : tree_(std::make_unique<syntax::Tree>()), parser_(input, *tree_) {}

bool ItemReader::read_head() {
  Parser& p = parser_;
  // Held apart because the item's node does not exist until its head is parsed.
  Node attrs(NodeKind::Verbatim);
  if (!syntax::parse_outer_attrs(p, &attrs)) return false;

  // One keyword decides; a leading `unsafe` is looked past, and the reader
  // starts again before it.
  {
    // Looking past `unsafe` consumes it, so without the rewind the head parser would miss that
    // keyword.
    Parser::Checkpoint start = p.checkpoint();
    Lookahead lookahead(p);
    if (lookahead.peek_ident("unsafe")) {
      p.bump(nullptr);
      lookahead = Lookahead(p);
    }
    if (lookahead.peek_ident("pub") || lookahead.peek_ident("trait")) {
      kind_ = Item::Kind::Trait;
    } else if (lookahead.peek_ident("impl")) {
      kind_ = Item::Kind::Impl;
    } else {
      error_ = lookahead.error();
      return false;
    }
    p.rewind(start);
  }
  bool has_item_list = true;
  node_ = kind_ == Item::Kind::Trait ? syntax::parse_trait_head(p, has_item_list)
                                     : syntax::parse_impl_head(p);
  if (!node_ || p.failed()) return false;
  if (has_item_list) {
    list_ = syntax::enter_item_list(p);
    if (!list_) return false;
    node_->children.emplace_back(*tree_, list_);
  }
  // The attribute list becomes the outer attributes read in front of it.
  node_->children.insert(*tree_, node_->children.begin(), attrs.children.begin(),
                         attrs.children.end());
  return true;
}

bool ItemReader::names_trait() const {
  return kind_ == Item::Kind::Trait || static_cast<bool>(syntax::ImplView::of(*node_).for_kw);
}

// The parser sees through invisible groups, so this looks into them too.
bool ItemReader::list_has_type_keyword() const {
  if (!list_) return false;
  std::vector<const tokens::TokenStream*> streams{&list_->group->source->stream()};
  // Only undelimited groups are entered, so a `type` inside a braced body does not count.
  while (!streams.empty()) {
    const tokens::TokenStream& stream = *streams.back();
    streams.pop_back();
    for (const tokens::TokenTree& t : stream) {
      if (t.is_ident("type")) return true;
      if (t.is_group(tokens::Delimiter::None)) streams.push_back(&t.stream());
    }
  }
  return false;
}

Node* ItemReader::next_member() {
  if (!list_ || parser_.at_end()) return nullptr;
  return kind_ == Item::Kind::Trait ? syntax::parse_trait_item(parser_)
                                    : syntax::parse_impl_item(parser_);
}

bool ItemReader::finish() {
  if (list_ && !parser_.leave()) return false;
  // Checked before leftover tokens, so `impl S {} x` reports the missing trait, not `x`.
  if (!names_trait()) {
    error_ = syntax::Error::at("expected a trait impl", tokens::Span::call_site());
    return false;
  }
  if (const tokens::TokenTree* left = parser_.peek()) {
    error_ = syntax::Error::at("unexpected token", left->span());
    return false;
  }
  return true;
}

Item ItemReader::take_item() {
  // Moving the pointer leaves the nodes in place, so node_ stays valid in the Item; the reader has
  // no tree afterwards.
  return Item{kind_, std::move(tree_), node_};
}

}  // namespace quorel::parse
