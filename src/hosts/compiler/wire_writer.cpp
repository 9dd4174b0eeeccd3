#include "hosts/compiler/wire_writer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosts/compiler/wire.h"
#include "syntax/print_walk.h"

namespace quorel::hosts::compiler {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenKind;
using tokens::TokenTree;

WireBuffer::~WireBuffer() {
  std::free(data_);
}

void WireBuffer::erase_front(size_t n) {
  if (n != 0) std::memmove(data_, data_ + n, size_ - n);
  size_ -= n;
}

void WireBuffer::grow(size_t more) {
  size_t capacity = capacity_ < 256 ? 256 : capacity_;
  while (capacity - size_ < more) capacity *= 2;
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
}

uint8_t* WireBuffer::release() {
  uint8_t* data = data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
  return data;
}

namespace {

// Runs of new call-site trees go out as source text (see encode_output):
// fewer tokens than this are cheaper to build one by one, and a run looks
// this many groups deep at most before the deeper ones are judged afresh.
constexpr uint32_t kMinRunTokens = 3;
constexpr size_t kMaxRunGroupDepth = 32;

constexpr char kOpenChar[] = "({[";
constexpr char kCloseChar[] = ")}]";

// A tree of a run not yet written, as much of it as writing it on its own
// takes, should the run turn out too short for a text. All such trees are at
// the call site; their text is in the writer's text buffer.
struct RunTree {
  TokenKind kind = TokenKind::Punct;
  bool raw = false;
  bool joint = false;
  char ch = 0;
  Delimiter delimiter = Delimiter::None;
  size_t text_at = 0;
  size_t text_len = 0;
};

// A new group given as a token tree, being written.
struct GroupStream {
  const TokenTree* next;
  const TokenTree* end;
};

// One stream being written. A "candidate" is a new call-site group inside
// the run of the level below it: none of its bytes are written yet, since
// the whole group may still become part of that run's text.
struct WireLevel {
  bool candidate = false;
  Delimiter delimiter = Delimiter::None;
  Span whole;
  size_t count_at = 0;   // where its entry count goes, once written
  uint32_t entries = 0;  // entries written at this level
  size_t text_open = 0;  // a candidate's opening delimiter in the text buffer

  // The run of call-site trees at this level that is not written yet.
  size_t run_text = 0;  // where its text starts in the text buffer
  uint32_t run_trees = 0;
  uint32_t run_tokens = 0;
  // Its trailing joint marks, which a text cannot end with.
  uint32_t tail_trees = 0;
  uint32_t tail_tokens_before = 0;
  size_t tail_text = 0;
  RunTree first[2];
  // A joint mark whose run depends on the tree after it.
  bool has_mark = false;
  char mark = 0;
};

// The sink of the printer's walk (see syntax/print_walk.h) that writes the
// output stream of wire.h. Trees are decided as they come: a tree with an
// origin goes back as Reuse (an unchanged group never reaches the sink as
// anything else), other trees are written in full, except that runs of new
// call-site trees are held back as text until the run ends and then written
// as one Text (or Text-again) entry when long enough, else tree by tree.
class WireSink {
 public:
  explicit WireSink(WireBuffer& out) : out_(out) {
    levels_.reserve(16);
    levels_.emplace_back();
    levels_.back().count_at = out_.size();
    out_.u32(0);
  }

  void tree(const TokenTree& tree) {
    if (tree.origin() == tokens::kNoOrigin && tree.is_group()) {
      new_group_tree(tree);
    } else {
      leaf(tree);
    }
  }
  void open(const syntax::Delimiters& group) { open_group(group.delimiter, group.whole); }
  void close(const syntax::Delimiters&) { close_group(); }

  void finish() {
    WireLevel& root = levels_.back();
    settle_mark(root, false);
    end_run(root, text_.size());
    out_.patch_u32(root.count_at, root.entries);
  }

 private:
  WireLevel& top() { return levels_.back(); }

  // Any tree but a new group: a leaf, or an input tree with an origin.
  void leaf(const TokenTree& tree) {
    WireLevel& level = top();
    if (level.has_mark) {
      settle_mark(level, level.mark == '\'' ? tree.is_ident() && !tree.raw()
                                            : tree.is_punct() && tree.ch() != '\'');
    }
    if (tree.origin() != tokens::kNoOrigin) {
      break_runs();
      out_.tag_u32(kWireReuse, tree.origin());
      ++level.entries;
      return;
    }
    if (tree.span().is_call_site()) {
      switch (tree.kind()) {
        case TokenKind::Ident:
          if (!tree.text().empty() && tree.text()[0] != '$') return add_ident(level, tree);
          break;
        case TokenKind::Literal:
          if (!tree.text().empty() && tree.text()[0] != '-') return add_literal(level, tree);
          break;
        case TokenKind::Punct: {
          const char ch = tree.ch();
          if (ch == '/' || ch == '$' || (ch == '\'' && !tree.joint())) break;
          if (tree.joint()) {
            level.has_mark = true;
            level.mark = ch;
          } else {
            add_punct(level, ch);
          }
          return;
        }
        case TokenKind::Group:
          break;
      }
    }
    break_runs();
    put_leaf(tree);
    ++level.entries;
  }

  // A new group given as a token tree: its trees go the same way as the
  // walk's, without recursion.
  void new_group_tree(const TokenTree& group) {
    std::vector<GroupStream>& stack = group_trees_;
    const size_t base = stack.size();
    open_group(group.delimiter(), group.span());
    stack.push_back({group.stream().begin(), group.stream().end()});
    while (stack.size() > base) {
      GroupStream& s = stack.back();
      if (s.next == s.end) {
        stack.pop_back();
        close_group();
        continue;
      }
      const TokenTree& tree = *s.next++;
      if (tree.origin() == tokens::kNoOrigin && tree.is_group()) {
        open_group(tree.delimiter(), tree.span());
        stack.push_back({tree.stream().begin(), tree.stream().end()});
      } else {
        leaf(tree);
      }
    }
  }

  void open_group(Delimiter delimiter, Span whole) {
    settle_mark(top(), false);  // a group is no mark's partner
    const bool may_run = whole.is_call_site() && delimiter != Delimiter::None;
    if (may_run && candidates_ == kMaxRunGroupDepth) {
      // As deep as a run looks: the open candidates are written groups, and
      // this one starts afresh in the run of the innermost of them.
      write_candidates();
      WireLevel& inner = top();
      const size_t from = inner.run_text;
      text_.erase_front(from);
      inner.run_text = 0;
      if (inner.tail_trees) inner.tail_text -= from;
      for (uint32_t k = 0; k < inner.run_trees && k < 2; ++k) inner.first[k].text_at -= from;
    }
    if (may_run) {
      WireLevel level;
      level.candidate = true;
      level.delimiter = delimiter;
      level.whole = whole;
      level.text_open = text_.size();
      text_.ch(kOpenChar[static_cast<int>(delimiter)]);
      level.run_text = text_.size();
      levels_.push_back(level);
      ++candidates_;
      return;
    }
    break_runs();
    WireLevel level;
    level.delimiter = delimiter;
    level.whole = whole;
    put_group_header(top(), level);
    levels_.push_back(level);
  }

  void close_group() {
    settle_mark(top(), false);  // nothing follows a group's last tree
    WireLevel& level = top();
    if (level.candidate) {
      // Wholly call-site trees: the group joins the run it is in.
      text_.ch(kCloseChar[static_cast<int>(level.delimiter)]);
      text_.ch(' ');
      RunTree group;
      group.kind = TokenKind::Group;
      group.delimiter = level.delimiter;
      const uint32_t tokens = 2 + level.run_tokens;
      levels_.pop_back();
      --candidates_;
      add_to_run(top(), group, tokens, false);
      return;
    }
    end_run(level, text_.size());
    text_.clear();
    out_.patch_u32(level.count_at, level.entries);
    levels_.pop_back();
    top().run_text = 0;  // the text buffer is empty again
  }

  void add_ident(WireLevel& level, const TokenTree& tree) {
    RunTree t;
    t.kind = TokenKind::Ident;
    t.raw = tree.raw();
    if (t.raw) text_.bytes("r#", 2);
    t.text_at = text_.size();
    t.text_len = tree.text().size();
    text_.bytes(tree.text().data(), tree.text().size());
    text_.ch(' ');
    add_to_run(level, t, 1, false);
  }

  void add_literal(WireLevel& level, const TokenTree& tree) {
    RunTree t;
    t.kind = TokenKind::Literal;
    t.text_at = text_.size();
    t.text_len = tree.text().size();
    text_.bytes(tree.text().data(), tree.text().size());
    text_.ch(' ');
    add_to_run(level, t, 1, false);
  }

  void add_punct(WireLevel& level, char ch) {
    RunTree t;
    t.ch = ch;
    t.text_at = text_.size();
    text_.ch(ch);
    text_.ch(' ');
    add_to_run(level, t, 1, false);
  }

  // The joint mark waiting at `level` either joins the run (its partner
  // came) or ends it and is written on its own.
  void settle_mark(WireLevel& level, bool partner) {
    if (!level.has_mark) return;
    level.has_mark = false;
    if (partner) {
      RunTree t;
      t.ch = level.mark;
      t.joint = true;
      t.text_at = text_.size();
      text_.ch(level.mark);
      add_to_run(level, t, 1, true);
      return;
    }
    break_runs();
    put_punct(level.mark, true);
    ++level.entries;
  }

  void add_to_run(WireLevel& level, const RunTree& tree, uint32_t tokens, bool joint_mark) {
    if (level.run_trees < 2) level.first[level.run_trees] = tree;
    if (!joint_mark) {
      level.tail_trees = 0;
    } else if (level.tail_trees++ == 0) {
      level.tail_tokens_before = level.run_tokens;
      level.tail_text = tree.text_at;
    }
    ++level.run_trees;
    level.run_tokens += tokens;
  }

  // Something that cannot be in a run arrives at the innermost level: every
  // open candidate is a written group after all, and every run is over.
  void break_runs() {
    if (candidates_ == 0 && top().run_trees == 0) return;  // nothing held back
    write_candidates();
    end_run(top(), text_.size());
    text_.clear();
    top().run_text = 0;
  }

  // Writes the open candidates as groups, outermost first, each after the
  // run that led up to it. The innermost level's run stays open.
  void write_candidates() {
    for (size_t i = levels_.size() - candidates_; i < levels_.size(); ++i) {
      WireLevel& parent = levels_[i - 1];
      WireLevel& group = levels_[i];
      end_run(parent, group.text_open);
      put_group_header(parent, group);
      group.candidate = false;
    }
    candidates_ = 0;
  }

  // Writes the run of `level`, whose text ends at `text_end`.
  void end_run(WireLevel& level, size_t text_end) {
    if (level.run_trees == 0) return;
    const uint32_t head_trees = level.run_trees - level.tail_trees;
    const uint32_t head_tokens = level.tail_trees ? level.tail_tokens_before : level.run_tokens;
    const size_t head_end = level.tail_trees ? level.tail_text : text_end;
    if (head_tokens >= kMinRunTokens) {
      put_text(level.run_text, head_end);
      ++level.entries;
    } else {
      for (uint32_t k = 0; k < head_trees; ++k) put_run_tree(level.first[k]);
      level.entries += head_trees;
    }
    for (size_t i = head_end; i < text_end; ++i) put_punct(char(text_.data()[i]), true);
    level.entries += level.tail_trees;
    level.run_trees = level.run_tokens = level.tail_trees = 0;
  }

  void put_text(size_t begin, size_t end) {
    scratch_.assign(reinterpret_cast<const char*>(text_.data()) + begin, end - begin);
    auto [it, fresh] = texts_.try_emplace(scratch_, uint32_t(texts_.size()));
    if (fresh) {
      out_.u8(kWireText);
      out_.u32(static_cast<uint32_t>(scratch_.size()));
      out_.bytes(scratch_.data(), scratch_.size());
    } else {
      out_.u8(kWireTextAgain);
      out_.u32(it->second);
    }
  }

  void put_run_tree(const RunTree& tree) {
    const char* text = reinterpret_cast<const char*>(text_.data()) + tree.text_at;
    switch (tree.kind) {
      case TokenKind::Ident:
        out_.u8(kWireIdent);
        put_span(Span::call_site());
        out_.u8(tree.raw ? 1 : 0);
        out_.u32(static_cast<uint32_t>(tree.text_len));
        out_.bytes(text, tree.text_len);
        break;
      case TokenKind::Literal:
        out_.u8(kWireLiteral);
        put_span(Span::call_site());
        out_.u32(static_cast<uint32_t>(tree.text_len));
        out_.bytes(text, tree.text_len);
        break;
      case TokenKind::Punct:
        put_punct(tree.ch, tree.joint);
        break;
      case TokenKind::Group: {
        // Only an empty group is too short for a text.
        out_.u8(kWireGroup);
        out_.u8(static_cast<uint8_t>(tree.delimiter));
        put_span(Span::call_site());
        out_.u32(0);
        break;
      }
    }
  }

  void put_group_header(WireLevel& parent, WireLevel& group) {
    out_.u8(kWireGroup);
    out_.u8(static_cast<uint8_t>(group.delimiter));
    put_span(group.whole);
    ++parent.entries;
    group.count_at = out_.size();
    out_.u32(0);
  }

  void put_leaf(const TokenTree& tree) {
    switch (tree.kind()) {
      case TokenKind::Ident:
        out_.u8(kWireIdent);
        put_span(tree.span());
        out_.u8(tree.raw() ? 1 : 0);
        out_.u32(static_cast<uint32_t>(tree.text().size()));
        out_.bytes(tree.text().data(), tree.text().size());
        break;
      case TokenKind::Punct:
        out_.u8(kWirePunct);
        put_span(tree.span());
        out_.u8(static_cast<uint8_t>(tree.ch()));
        out_.u8(tree.joint() ? 1 : 0);
        break;
      case TokenKind::Literal:
        out_.u8(kWireLiteral);
        put_span(tree.span());
        out_.u32(static_cast<uint32_t>(tree.text().size()));
        out_.bytes(tree.text().data(), tree.text().size());
        break;
      case TokenKind::Group:
        break;  // only input groups, which go back by origin
    }
  }

  void put_punct(char ch, bool joint) {
    out_.u8(kWirePunct);
    put_span(Span::call_site());
    out_.u8(static_cast<uint8_t>(ch));
    out_.u8(joint ? 1 : 0);
  }

  void put_span(Span span) {
    out_.u32(span.location);
    out_.u32(span.hygiene);
  }

  WireBuffer& out_;
  std::vector<WireLevel> levels_;
  size_t candidates_ = 0;  // open candidates, the innermost levels
  // The text of the innermost written level's run, its candidates included.
  WireBuffer text_;
  std::string scratch_;
  // Texts written so far, by number.
  std::unordered_map<std::string, uint32_t> texts_;
  std::vector<GroupStream> group_trees_;
};

class WirePrinting final : public WireExpansionWriter::Printing {
 public:
  WirePrinting(WireBuffer& out, const syntax::Node& item, const syntax::Node& list)
      : sink_(out), walk_(sink_) {
    walk_.open(item, list);
  }
  void feed(const syntax::Node& member) override { walk_.feed(member); }
  void close() override {
    walk_.close();
    sink_.finish();
  }

 private:
  WireSink sink_;
  syntax::PrintWalk<WireSink> walk_;
};

}  // namespace

WireExpansionWriter::WireExpansionWriter(WireBuffer& out) : out_(out), start_(out.size()) {}
WireExpansionWriter::~WireExpansionWriter() = default;

void WireExpansionWriter::write_item(const syntax::Node& item) {
  WireSink sink(out_);
  syntax::print_walk(item, sink);
  sink.finish();
}

void WireExpansionWriter::open_item(const syntax::Node& item, const syntax::Node& list) {
  printing_ = std::make_unique<WirePrinting>(out_, item, list);
}

void WireExpansionWriter::feed_member(const syntax::Node& member) {
  printing_->feed(member);
}

void WireExpansionWriter::close_item() {
  printing_->close();
  printing_.reset();
}

// Whatever an item had written is dropped: the tokens are the whole output.
void WireExpansionWriter::write_tokens(const tokens::TokenStream& tokens) {
  printing_.reset();
  out_.truncate(start_);
  WireSink sink(out_);
  for (const TokenTree& tree : tokens) sink.tree(tree);
  sink.finish();
}

}  // namespace quorel::hosts::compiler
