/*
 * Drives ItemReader through a whole item, keeping each member in the list.
 */
#include "parse/item_test_util.h"

#include "syntax/printer.h"

namespace quorel::parse {

syntax::Result<Item> read_item(const tokens::TokenStream& input) {
  ItemReader reader(input);
  if (!reader.read_head()) return reader.error();
  while (syntax::Node* member = reader.next_member()) {
    reader.list()->children.emplace_back(reader.tree(), member);
  }
  // A null member means either the end or an error, so failed() is asked before finish().
  if (reader.failed() || !reader.finish()) return reader.error();
  return reader.take_item();
}

tokens::TokenStream print_item(const Item& item) {
  return syntax::print(*item.node);
}

}  // namespace quorel::parse
