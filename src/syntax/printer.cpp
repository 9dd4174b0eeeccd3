#include "syntax/printer.h"

namespace quorel::syntax {

using tokens::Span;
using tokens::TokenStreamBuilder;
using tokens::TokenTree;

namespace {

// The group a delimited node may print as unchanged: the one it was read
// from, when it is an input tree and the node still has its delimiter and
// spans. Null otherwise.
const TokenTree* reusable_source(const Node& node) {
  const Delimiters* group = node.group;
  if (!group || !group->source) return nullptr;
  const TokenTree& source = *group->source;
  if (!source.is_group() || source.origin() == tokens::kNoOrigin) return nullptr;
  if (source.delimiter() != group->delimiter || !(source.span_open() == group->open) ||
      !(source.span_close() == group->close) || !(source.span() == group->whole)) {
    return nullptr;
  }
  return &source;
}

// Collects the trees of one delimited node. While every tree pushed is the
// next tree of the source group (by origin), nothing is stored: the group
// itself is the answer. The first tree that differs copies the matched
// prefix out and the sink builds a new group from then on.
class GroupSink {
 public:
  explicit GroupSink(const TokenTree* source = nullptr)
      : source_(source), diverged_(source == nullptr) {}

  void push(const TokenTree& tree) {
    if (!diverged_) {
      const tokens::TokenStream& old = source_->stream();
      if (matched_ < old.size() && tree.origin() != tokens::kNoOrigin &&
          tree.origin() == old[matched_].origin()) {
        ++matched_;
        return;
      }
      diverge();
    }
    trees_.push(tree);
  }

  // The source group when everything matched, else a new group.
  TokenTree finish(const Node& node) {
    if (!diverged_ && matched_ == source_->stream().size()) return *source_;
    if (!diverged_) diverge();
    const Delimiters& group = *node.group;
    return TokenTree::group(group.delimiter, trees_.finish(), group.open, group.close, group.whole);
  }

 private:
  void diverge() {
    diverged_ = true;
    const tokens::TokenStream& old = source_->stream();
    trees_.trees().reserve(old.size());
    for (size_t i = 0; i < matched_; ++i) trees_.push(old[i]);
  }

  const TokenTree* source_;
  bool diverged_;
  size_t matched_ = 0;
  TokenStreamBuilder trees_;
};

struct Frame {
  const Node* node;
  const Element* elements;
  size_t size;
  size_t next = 0;
  int sink;         // frame whose `group` collects this node's tokens; -1: the output
  GroupSink group;  // for delimited nodes
};

}  // namespace

void print(const Node& root, TokenStreamBuilder& out) {
  std::vector<Frame> stack;
  stack.reserve(32);
  auto emit = [&](int sink, const TokenTree& tree) {
    if (sink < 0) {
      out.push(tree);
    } else {
      stack[sink].group.push(tree);
    }
  };
  auto push = [&](const Node& node, int parent_sink) {
    Frame f;
    f.node = &node;
    f.elements = node.children.data();
    f.size = node.children.size();
    f.sink = parent_sink;
    if (node.delimited()) f.group = GroupSink(reusable_source(node));
    stack.push_back(std::move(f));
  };
  push(root, -1);
  while (!stack.empty()) {
    int index = static_cast<int>(stack.size()) - 1;
    Frame& top = stack.back();
    int own_sink = top.node->delimited() ? index : top.sink;
    if (top.next < top.size) {
      const Element& e = top.elements[top.next++];
      if (e.node()) {
        push(*e.node(), own_sink);
      } else {
        emit(own_sink, e.token());
      }
      continue;
    }
    // Done with this node: a delimited one becomes a group in its parent sink.
    if (top.node->delimited()) {
      TokenTree group = top.group.finish(*top.node);
      int parent_sink = top.sink;
      stack.pop_back();
      emit(parent_sink, group);
    } else {
      stack.pop_back();
    }
  }
}

tokens::TokenStream print(const Node& node) {
  TokenStreamBuilder out;
  print(node, out);
  return out.finish();
}

}  // namespace quorel::syntax
