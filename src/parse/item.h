// The annotated item: a trait definition or an impl that names a trait.
#pragma once

#include <memory>
#include <optional>

#include "syntax/error.h"
#include "syntax/node.h"
#include "syntax/parser.h"
#include "tokens/token.h"

namespace quorel::parse {

struct Item {
  enum class Kind { Trait, Impl };
  Kind kind;
  // Owns every node of the item for the length of the expansion.
  std::unique_ptr<syntax::Tree> tree;
  // The Trait or Impl node, its outer attributes first.
  syntax::Node* node;
};

// Reads the item's tokens under the whole-input rule, its item list one
// member at a time, so that a caller may be done with each member (and
// rewind the tree) before the next is read. The errors, and their order,
// are those of reading the item whole:
//   read_head, then next_member until it returns null, then finish;
// a false or null result with failed() set ends the reading with error().
class ItemReader {
 public:
  explicit ItemReader(const tokens::TokenStream& input);
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  // Reads the outer attributes and everything up to the item list, and
  // enters the list, reading its inner attributes. The first keyword after
  // the outer attributes (and an optional `unsafe`) chooses the reader. A
  // trait alias, which has no list, is read whole.
  bool read_head();
  Item::Kind kind() const { return kind_; }
  // The Trait or Impl node, its outer attributes first; after read_head.
  syntax::Node& node() { return *node_; }
  // Its ItemList, holding the inner attributes only; null for a trait alias.
  syntax::Node* list() { return list_; }
  // False for an inherent impl, which finish() refuses.
  bool names_trait() const;
  // True when a `type` keyword stands at the top level of the item list:
  // only then may the list declare associated types.
  bool list_has_type_keyword() const;

  // The next member of the list, or null at its end or on an error.
  syntax::Node* next_member();
  // Reads the members from the current one on, handing each to `look`
  // (a callable taking const Node&), and comes back to where it was, the
  // tree as it was: an error stops the look without being recorded.
  template <typename Look>
  void look_ahead(Look look);

  // After the last member: the end of the list, what an impl must name, and
  // the end of the input.
  bool finish();

  bool failed() const { return error_.has_value() || parser_.failed(); }
  const syntax::Error& error() const { return error_ ? *error_ : parser_.error(); }

  syntax::Tree& tree() { return *tree_; }
  // The reading as a whole item, the members in the list; after finish().
  Item take_item();

 private:
  std::unique_ptr<syntax::Tree> tree_;
  syntax::Parser parser_;
  Item::Kind kind_ = Item::Kind::Trait;
  syntax::Node* node_ = nullptr;
  syntax::Node* list_ = nullptr;
  std::optional<syntax::Error> error_;
};

template <typename Look>
void ItemReader::look_ahead(Look look) {
  const syntax::Tree::Mark mark = tree_->mark();
  {
    syntax::Parser::Checkpoint start = parser_.checkpoint();
    while (syntax::Node* member = next_member()) look(static_cast<const syntax::Node&>(*member));
    parser_.rewind(start);
  }
  tree_->rewind(mark);
}

}  // namespace quorel::parse
