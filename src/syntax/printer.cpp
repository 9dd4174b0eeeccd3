#include "syntax/printer.h"

#include <iterator>
#include <vector>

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

// The walk keeps two stacks: cursors over the children of every node it is
// inside (plain positions), and one sink per delimited node it is inside.
// A sink collects its node's trees. While every tree pushed is the next tree
// of the source group (by origin), nothing is stored: the group itself is
// the answer. The first tree that differs copies the matched prefix out and
// the sink builds a new group from then on. The trees of all sinks share
// one scratch vector, each sink owning its end, so a new group costs one
// exactly sized copy instead of a vector grown tree by tree.
struct Sink {
  const Node* node;
  const TokenTree* source;
  size_t start;  // this sink's first tree in the scratch vector
  size_t matched;
  bool diverged;
};

struct Cursor {
  const Element* next;
  const Element* end;
  bool delimited;  // the node's end closes the innermost sink
};

class Walk {
 public:
  explicit Walk(TokenStreamBuilder& out) : out_(out) {
    cursors_.reserve(32);
    sinks_.reserve(16);
  }

  void run(const Node& root) {
    enter(root);
    while (!cursors_.empty()) {
      Cursor& top = cursors_.back();
      if (top.next != top.end) {
        const Element& e = *top.next++;
        if (e.node) {
          enter(*e.node);
        } else {
          emit(e.token());
        }
        continue;
      }
      bool delimited = top.delimited;
      cursors_.pop_back();
      if (delimited) emit(close());
    }
  }

 private:
  void enter(const Node& node) {
    const Element* first = node.children.data();
    bool delimited = node.delimited();
    cursors_.push_back(Cursor{first, first + node.children.size(), delimited});
    if (delimited) {
      const TokenTree* source = reusable_source(node);
      sinks_.push_back(Sink{&node, source, scratch_.size(), 0, source == nullptr});
    }
  }

  void emit(const TokenTree& tree) {
    if (sinks_.empty()) {
      out_.push(tree);
      return;
    }
    Sink& sink = sinks_.back();
    if (!sink.diverged) {
      const tokens::TokenStream& old = sink.source->stream();
      if (sink.matched < old.size() && tree.origin() != tokens::kNoOrigin &&
          tree.origin() == old[sink.matched].origin()) {
        ++sink.matched;
        return;
      }
      diverge(sink);
    }
    scratch_.push_back(tree);
  }

  void emit(TokenTree&& tree) {
    if (sinks_.empty() || sinks_.back().diverged) {
      if (sinks_.empty()) {
        out_.push(std::move(tree));
      } else {
        scratch_.push_back(std::move(tree));
      }
      return;
    }
    emit(static_cast<const TokenTree&>(tree));
  }

  void diverge(Sink& sink) {
    sink.diverged = true;
    const tokens::TokenStream& old = sink.source->stream();
    scratch_.insert(scratch_.end(), old.begin(), old.begin() + sink.matched);
  }

  // The innermost sink's group: its source when everything matched, else a
  // new group of the trees collected.
  TokenTree close() {
    Sink& sink = sinks_.back();
    if (!sink.diverged && sink.matched == sink.source->stream().size()) {
      const TokenTree* source = sink.source;
      sinks_.pop_back();
      return *source;
    }
    if (!sink.diverged) diverge(sink);
    auto first = scratch_.begin() + static_cast<std::ptrdiff_t>(sink.start);
    std::vector<TokenTree> trees(std::make_move_iterator(first),
                                 std::make_move_iterator(scratch_.end()));
    scratch_.erase(first, scratch_.end());
    const Delimiters& group = *sink.node->group;
    sinks_.pop_back();
    return TokenTree::group(group.delimiter, tokens::TokenStream(std::move(trees)), group.open,
                            group.close, group.whole);
  }

  TokenStreamBuilder& out_;
  std::vector<Cursor> cursors_;
  std::vector<Sink> sinks_;
  std::vector<TokenTree> scratch_;
};

}  // namespace

void print(const Node& root, TokenStreamBuilder& out) {
  Walk(out).run(root);
}

tokens::TokenStream print(const Node& node) {
  TokenStreamBuilder out;
  print(node, out);
  return out.finish();
}

}  // namespace quorel::syntax
