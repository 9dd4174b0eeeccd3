// Printing a tree back to token trees, with the spans they were read with.
//
// Printing is a walk over the leaves: a tree prints exactly the tokens it
// holds, in order, so an unchanged tree prints the tokens it was read from.
// Code that changes a tree keeps it in its grammar; the printer repairs
// nothing.
#pragma once

#include <memory>

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::syntax {

void print(const Node& node, tokens::TokenStreamBuilder& out);
tokens::TokenStream print(const Node& node);

// Prints a tree whose list node gets its children one at a time, each of
// which may be gone once printed (see PrintWalk in syntax/print_walk.h):
// `open` prints `root` up to and into `list`, `feed` each child in order,
// `close` the rest, and the stream is what print() gives for the tree with
// every child in place.
class ListPrinter {
 public:
  ListPrinter();
  ~ListPrinter();
  ListPrinter(const ListPrinter&) = delete;
  ListPrinter& operator=(const ListPrinter&) = delete;

  void open(const Node& root, const Node& list);
  void feed(const Node& child);
  tokens::TokenStream close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorel::syntax
