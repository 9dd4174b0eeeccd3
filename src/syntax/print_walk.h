// The printer's walk, for any output: it visits a tree's leaves in order and
// tells a sink what to write, deciding on the way which delimited nodes still
// print as the input group they were read from.
//
// A sink is any type with
//   void tree(const tokens::TokenTree& tree);   // a whole tree, at the current level
//   void open(const syntax::Delimiters& group); // a new group begins
//   void close(const syntax::Delimiters& group); // and ends
// An unchanged group reaches the sink as one tree(): its source, origin and
// all. While a group may still be unchanged the sink hears nothing of it; the
// first tree that differs makes it (and every enclosing group still hoping to
// be unchanged, which now cannot be) a new group, opened with the source's
// trees matched so far. So a sink never writes what it must take back.
//
// Included only where a sink is defined: the template is the cost of a
// printer that makes no virtual call per token.
#pragma once

#include <cstdint>
#include <vector>

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::syntax {

namespace print_walk_detail {

// The group a delimited node may print as unchanged: the one it was read
// from, when it is an input tree and the node still has its delimiter and
// spans. Null otherwise.
inline const tokens::TokenTree* reusable_source(const Delimiters& group) {
  if (!group.source) return nullptr;
  const tokens::TokenTree& source = *group.source;
  if (!source.is_group() || source.origin() == tokens::kNoOrigin) return nullptr;
  if (source.delimiter() != group.delimiter || !(source.span_open() == group.open) ||
      !(source.span_close() == group.close) || !(source.span() == group.whole)) {
    return nullptr;
  }
  return &source;
}

struct NodeFrame {
  const Element* next;
  const Element* end;
  const Node* node;
};

// One delimited node being printed. `source` is set while every tree it
// received was the next tree of its source group, by origin; then nothing of
// it has reached the sink yet.
struct GroupFrame {
  const Delimiters* group;
  const tokens::TokenTree* source;
  uint32_t matched;
};

}  // namespace print_walk_detail

// The walk itself. A tree prints whole with `run`; or, so that a long list
// need never be in the tree all at once, `open` prints a tree up to a list
// node inside it, `feed` prints children of that list one at a time (each
// may be gone once fed), and `close` ends the list and prints the rest. The
// output is the same as printing the tree with all the children in place.
template <class Sink>
class PrintWalk {
 public:
  explicit PrintWalk(Sink& sink) : sink_(sink) {
    nodes_.reserve(32);
    groups_.reserve(16);
  }

  void run(const Node& root) {
    enter(root);
    walk_above(0, nullptr);
  }

  // `list` is a node of `root`'s tree, its children so far printed too; the
  // rest of the tree must not change until `close`.
  void open(const Node& root, const Node& list) {
    enter(root);
    walk_above(0, &list);
    list_depth_ = nodes_.size();
  }
  void feed(const Node& child) {
    enter(child);
    walk_above(list_depth_, nullptr);
  }
  void close() { walk_above(0, nullptr); }

 private:
  using NodeFrame = print_walk_detail::NodeFrame;
  using GroupFrame = print_walk_detail::GroupFrame;

  // Walks until no more than `depth` nodes are open, or until `pause` has
  // no children left, which leaves it open.
  void walk_above(size_t depth, const Node* pause) {
    if (nodes_.size() <= depth) return;
    for (;;) {
      NodeFrame& top = nodes_.back();
      if (top.next != top.end) {
        const Element& e = *top.next++;
        if (e.is_node()) {
          enter(*e.node());  // `top` may dangle from here on
        } else {
          push(e.token());
        }
        continue;
      }
      const Node* done = top.node;
      if (done == pause) return;
      nodes_.pop_back();
      if (done->delimited()) leave_group();
      // Only a pop brings the walk nearer its end.
      if (nodes_.size() <= depth) return;
    }
  }

  void enter(const Node& node) {
    nodes_.push_back({node.children.data(), node.children.data() + node.children.size(), &node});
    if (!node.delimited()) return;
    const Delimiters& group = *node.group;
    const tokens::TokenTree* source = print_walk_detail::reusable_source(group);
    if (source == nullptr) {
      // A new group: whatever encloses it has changed too.
      diverge();
      sink_.open(group);
    }
    groups_.push_back({&group, source, 0});
  }

  void leave_group() {
    GroupFrame done = groups_.back();
    if (done.source != nullptr && done.matched == done.source->stream().size()) {
      groups_.pop_back();
      if (first_matching_ > groups_.size()) first_matching_ = groups_.size();
      push(*done.source);
      return;
    }
    if (done.source != nullptr) diverge();  // it lost trees of its source
    sink_.close(*done.group);
    groups_.pop_back();
    if (first_matching_ > groups_.size()) first_matching_ = groups_.size();
  }

  // A tree for the innermost group (or the output).
  void push(const tokens::TokenTree& tree) {
    if (!groups_.empty()) {
      GroupFrame& group = groups_.back();
      if (group.source != nullptr) {
        const tokens::TokenStream& old = group.source->stream();
        if (group.matched < old.size() && tree.origin() != tokens::kNoOrigin &&
            tree.origin() == old[group.matched].origin()) {
          ++group.matched;
          return;
        }
        diverge();
      }
    }
    sink_.tree(tree);
  }

  // Every group still matching becomes a new group, outermost first, with
  // the trees of its source it matched so far.
  void diverge() {
    for (size_t i = first_matching_; i < groups_.size(); ++i) {
      GroupFrame& group = groups_[i];
      if (group.source == nullptr) continue;
      sink_.open(*group.group);
      const tokens::TokenStream& old = group.source->stream();
      for (uint32_t k = 0; k < group.matched; ++k) sink_.tree(old[k]);
      group.source = nullptr;
    }
    first_matching_ = groups_.size();
  }

  Sink& sink_;
  std::vector<NodeFrame> nodes_;
  std::vector<GroupFrame> groups_;
  // Groups from this index on may all still match (those that do have a
  // source); every one before it has reached the sink.
  size_t first_matching_ = 0;
  // The open nodes down to the list being fed.
  size_t list_depth_ = 0;
};

template <class Sink>
void print_walk(const Node& root, Sink& sink) {
  PrintWalk<Sink>(sink).run(root);
}

}  // namespace quorel::syntax
