/*
 * Collects what the print walk emits into token streams, with one builder per new group still
 * open. A closing group becomes a single tree in the builder around it. `print` runs the walk in
 * one go; ListPrinter keeps it alive across `open`, `feed` and `close`, called in that order.
 */
#include "syntax/printer.h"

#include "syntax/print_walk.h"

namespace quorel::syntax {

using tokens::TokenStreamBuilder;
using tokens::TokenTree;

// Not in an anonymous namespace: ListPrinter::State holds one.
namespace printer_detail {

// Builds the printed trees: one builder per open new group.
class StreamSink {
 public:
  explicit StreamSink(TokenStreamBuilder& out) : out_(out) {}

  void tree(const TokenTree& tree) { current().push(tree); }

  void open(const Delimiters& group) {
    open_.emplace_back();
    if (group.source) open_.back().trees().reserve(group.source->stream().size());
  }

  void close(const Delimiters& group) {
    TokenTree done = TokenTree::group(group.delimiter, open_.back().finish(), group.open,
                                      group.close, group.whole);
    // Popped before the push, so that current() is the enclosing builder, not the group's own.
    open_.pop_back();
    current().push(std::move(done));
  }

 private:
  TokenStreamBuilder& current() { return open_.empty() ? out_ : open_.back(); }

  TokenStreamBuilder& out_;
  std::vector<TokenStreamBuilder> open_;
};

}  // namespace printer_detail

using printer_detail::StreamSink;

void print(const Node& root, TokenStreamBuilder& out) {
  StreamSink sink(out);
  print_walk(root, sink);
}

tokens::TokenStream print(const Node& node) {
  TokenStreamBuilder out;
  print(node, out);
  return out.finish();
}

struct ListPrinter::State {
  // Declaration order matters: the sink refers to `out`, and the walk to the sink.
  TokenStreamBuilder out;
  StreamSink sink{out};
  PrintWalk<StreamSink> walk{sink};
};

ListPrinter::ListPrinter() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs State complete to delete it.
ListPrinter::~ListPrinter() = default;

void ListPrinter::open(const Node& root, const Node& list) {
  state_->walk.open(root, list);
}

void ListPrinter::feed(const Node& child) {
  state_->walk.feed(child);
}

tokens::TokenStream ListPrinter::close() {
  // Ends the groups still open and prints what follows the list, so finish() must come after.
  state_->walk.close();
  return state_->out.finish();
}

}  // namespace quorel::syntax
