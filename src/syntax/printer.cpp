#include "syntax/printer.h"

#include "syntax/print_walk.h"

namespace quorel::syntax {

using tokens::TokenStreamBuilder;
using tokens::TokenTree;

namespace {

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
    open_.pop_back();
    current().push(std::move(done));
  }

 private:
  TokenStreamBuilder& current() { return open_.empty() ? out_ : open_.back(); }

  TokenStreamBuilder& out_;
  std::vector<TokenStreamBuilder> open_;
};

}  // namespace

void print(const Node& root, TokenStreamBuilder& out) {
  StreamSink sink(out);
  print_walk(root, sink);
}

tokens::TokenStream print(const Node& node) {
  TokenStreamBuilder out;
  print(node, out);
  return out.finish();
}

}  // namespace quorel::syntax
