#include "syntax/printer.h"

#include <memory>

namespace quorel::syntax {

using tokens::Span;
using tokens::TokenStreamBuilder;
using tokens::TokenTree;

namespace {

// Punctuation the printer adds where the tree lacks it.
const TokenTree* made_punct(char ch) {
  static const TokenTree comma = TokenTree::punct(',', tokens::Spacing::Alone, Span::call_site());
  static const TokenTree colon = TokenTree::punct(':', tokens::Spacing::Alone, Span::call_site());
  return ch == ',' ? &comma : &colon;
}

bool is_generic_param(const Element& e) {
  return e.is_node(NodeKind::LifetimeParam) || e.is_node(NodeKind::TypeParam) ||
         e.is_node(NodeKind::ConstParam);
}

bool has_bounds(const Node& param) {
  const Node* bounds = param.child(NodeKind::Bounds);
  return bounds && !bounds->children.empty();
}

// Lifetime parameters first, each followed by its own comma when it has one
// and by a new comma where the order change needs one. A trailing comma is
// kept only if the last parameter of the list had one.
std::vector<Element> ordered_generic_params(const Node& node) {
  struct Param {
    const Element* param;
    const Element* comma;
  };
  std::vector<Param> lifetimes, others;
  const Element* open = nullptr;
  const Element* close = nullptr;
  bool trailing_comma = false;
  for (size_t i = 0; i < node.children.size(); ++i) {
    const Element& e = node.children[i];
    if (is_generic_param(e)) {
      const Element* comma = nullptr;
      if (i + 1 < node.children.size() && node.children[i + 1].is_punct(',')) {
        comma = &node.children[i + 1];
      }
      trailing_comma = comma != nullptr;
      (e.is_node(NodeKind::LifetimeParam) ? lifetimes : others).push_back(Param{&e, comma});
    } else if (e.is_punct('<') && !open) {
      open = &e;
    } else if (e.is_punct('>')) {
      close = &e;
    }
  }
  std::vector<Element> out;
  if (open) out.push_back(*open);
  std::vector<Param> all = std::move(lifetimes);
  all.insert(all.end(), others.begin(), others.end());
  for (size_t i = 0; i < all.size(); ++i) {
    out.push_back(*all[i].param);
    bool last = i + 1 == all.size();
    if (!last || trailing_comma) {
      out.push_back(all[i].comma ? *all[i].comma : Element(made_punct(',')));
    }
  }
  if (close) out.push_back(*close);
  return out;
}

// A generic parameter whose `:` was taken out but which has bounds again.
std::vector<Element> param_with_colon(const Node& node) {
  std::vector<Element> out;
  for (const Element& e : node.children) {
    if (e.is_node(NodeKind::Bounds)) {
      out.emplace_back(made_punct(':'));
    }
    out.push_back(e);
  }
  return out;
}

bool needs_colon(const Node& node) {
  if (!node.is(NodeKind::TypeParam) && !node.is(NodeKind::LifetimeParam)) return false;
  return has_bounds(node) && node.punct_index(':') == Node::npos;
}

bool prints_nothing(const Node& node) {
  if (node.is(NodeKind::WhereClause)) {
    for (const Element& e : node.children) {
      if (e.is_node()) return false;
    }
    return true;
  }
  if (node.is(NodeKind::GenericParams)) return node.children.empty();
  return false;
}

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
  std::unique_ptr<std::vector<Element>> owned;  // a reordered child list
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
    if (prints_nothing(node)) return;
    Frame f;
    f.node = &node;
    if (node.is(NodeKind::GenericParams)) {
      f.owned = std::make_unique<std::vector<Element>>(ordered_generic_params(node));
    } else if (needs_colon(node)) {
      f.owned = std::make_unique<std::vector<Element>>(param_with_colon(node));
    }
    f.elements = f.owned ? f.owned->data() : node.children.data();
    f.size = f.owned ? f.owned->size() : node.children.size();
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
      if (e.node) {
        push(*e.node, own_sink);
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
