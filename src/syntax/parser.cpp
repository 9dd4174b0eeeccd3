/*
 * Presents nested token trees to the grammar as a run of visible tokens, using a stack of frames
 * whose outermost one is the input. Entering a group saves the current frame in a slot and starts
 * a new one; leaving copies the slot back and reuses slots only while no checkpoint pins them.
 * Between those moves settle steps into and out of invisible groups, so the grammar needs no
 * special case for them. The first error recorded stays until a rewind restores an earlier state.
 */
#include "syntax/parser.h"

#include "syntax/keywords.h"
#include "syntax/stack_depth.h"

namespace quorel::syntax {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenTree;

// root_ is declared before top_, so it is already built when top_ takes pointers into its tokens.
// The stack position taken here is the zero point for the nesting budget.
Parser::Parser(const tokens::TokenStream& stream, Tree& tree, size_t stack_budget)
    : tree_(&tree),
      root_(stream),
      top_(frame_of(nullptr, root_, Span::call_site(), false)),
      stack_base_(QUOREL_STACK_POSITION()),
      stack_budget_(stack_budget) {
  // Nodes point at the tokens they are given, so the tree keeps the input.
  tree.keep(stream);
  settle();
}

// The scan covers this level only; a nested group gets its own scan when it is entered. A clear
// frame lets peek answer by index instead of walking.
Parser::Frame Parser::frame_of(const Frame* outer, const tokens::TokenStream& stream,
                               Span close_span, bool invisible) {
  bool clear = true;
  for (const TokenTree& t : stream) {
    if (t.is_group(Delimiter::None)) {
      clear = false;
      break;
    }
  }
  return Frame{outer, stream.begin(), stream.size(), 0, close_span, invisible, clear};
}

// The caller must step past `group` first, because the saved copy of top_ is where reading
// resumes. For a group at index 2 the saved pos is 3, and peek_raw finds the group again at pos -
// 1.
void Parser::descend(const TokenTree& group, bool invisible) {
  Frame* outer = push_frame_slot();
  *outer = top_;
  top_ = frame_of(outer, group.stream(), group.span_close(), invisible);
}

// The 65th nested frame goes to a second block of 128. Blocks kept from earlier nesting are used
// before a new one is allocated, and growing the vector does not move the frames, so `outer`
// pointers stay valid.
Parser::Frame* Parser::push_frame_slot() {
  if (frame_block_ < frame_blocks_.size() && frame_in_block_ == frame_blocks_[frame_block_].size) {
    ++frame_block_;
    frame_in_block_ = 0;
  }
  if (frame_block_ == frame_blocks_.size()) {
    size_t size = frame_blocks_.empty() ? 64 : 2 * frame_blocks_.back().size;
    frame_blocks_.push_back(FrameBlock{std::unique_ptr<Frame[]>(new Frame[size]), size});
  }
  return &frame_blocks_[frame_block_].frames[frame_in_block_++];
}

// Slots are handed out in order, so `slot` is in the current block or an
// earlier one.
void Parser::free_frames_from(const Frame* slot) {
  for (;;) {
    const Frame* first = frame_blocks_[frame_block_].frames.get();
    if (slot >= first && slot < first + frame_blocks_[frame_block_].size) {
      frame_in_block_ = static_cast<size_t>(slot - first);
      return;
    }
    --frame_block_;
  }
}

// It loops because one move can uncover several boundaries: an empty invisible group is entered
// and left in the same call, and nested ones are entered one after another. It stops at the end of
// a visible group or of the input, where peek gives null.
void Parser::settle() {
  for (;;) {
    if (top_.pos < top_.size) {
      if (top_.clear) return;
      const TokenTree& t = top_.trees[top_.pos];
      if (!t.is_group(Delimiter::None)) return;
      ++top_.pos;
      descend(t, true);
      continue;
    }
    if (!top_.invisible) return;
    pop_frame();
  }
}

// Walks `ahead` visible tokens on from the current one without changing the
// cursor, for streams that hold invisible groups (`peek` answers the rest).
// Invisible groups are entered and left as `settle` would.
const TokenTree* Parser::raw_at(size_t ahead) const {
  // Groups this walk enters are kept aside; the ones it leaves are the
  // cursor's own outer frames.
  struct Pos {
    const TokenTree* trees;
    size_t size;
    size_t pos;
  };
  std::vector<Pos> entered;
  Pos at{top_.trees, top_.size, top_.pos};
  bool invisible = top_.invisible;
  const Frame* outer = top_.outer;
  for (;;) {
    if (at.pos < at.size) {
      const TokenTree& t = at.trees[at.pos];
      if (t.is_group(Delimiter::None)) {
        // Saved one past the group, so the walk resumes after it.
        entered.push_back(Pos{at.trees, at.size, at.pos + 1});
        at = Pos{t.stream().begin(), t.stream().size(), 0};
        continue;
      }
      if (ahead == 0) return &t;
      --ahead;
      ++at.pos;
      continue;
    }
    if (!entered.empty()) {
      at = entered.back();
      entered.pop_back();
      continue;
    }
    // The end of a visible group or of the input bounds the lookahead; only invisible frames let
    // it continue outside.
    if (!invisible) return nullptr;
    // The outer frame's pos already lies past the group being left, so no step is needed.
    at = Pos{outer->trees, outer->size, outer->pos};
    invisible = outer->invisible;
    outer = outer->outer;
  }
}

const TokenTree* Parser::peek_raw() const {
  // The cursor is settled, so an invisible group at the current position has
  // already been entered; report it from the enclosing frame when the walk
  // is at the very start of such a group.
  if (top_.invisible && top_.pos == 0) return &top_.outer->trees[top_.outer->pos - 1];
  return top_.pos < top_.size ? &top_.trees[top_.pos] : nullptr;
}

// read_invisible clears the flag on the current frame, so the group it is reading does not test
// true again at its first token.
bool Parser::at_invisible_group() const {
  return top_.invisible && top_.pos == 0 && top_.pos < top_.size;
}

bool Parser::peek_non_keyword_ident(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t && t->is_ident() && (t->raw() || !is_reserved_keyword(t->text()));
}

// `op` must not be empty, since its last character is looked up at size - 1. For "<", the input
// `<=` fails because `<` is joint and punctuation follows, while `< =` passes because `<` is not
// joint.
bool Parser::peek_op_exact(std::string_view op, size_t ahead) const {
  if (!peek_op(op, ahead)) return false;
  const TokenTree* last = peek(ahead + op.size() - 1);
  if (!last->joint()) return true;
  const TokenTree* after = peek(ahead + op.size());
  return !(after && after->is_punct());
}

bool Parser::peek_lifetime(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  if (!t || !t->is_punct('\'') || !t->joint()) return false;
  const TokenTree* name = peek(ahead + 1);
  return name && name->is_ident();
}

// Nothing is checked here: the caller must already have seen `op` at the cursor, as eat_op does.
void Parser::bump_op(std::string_view op, Node* into) {
  for (size_t i = 0; i < op.size(); ++i) bump(into);
}

bool Parser::eat_ident(std::string_view text, Node* into) {
  if (!peek_ident(text)) return false;
  bump(into);
  return true;
}

bool Parser::eat_op(std::string_view op, Node* into) {
  if (!peek_op(op)) return false;
  bump_op(op, into);
  return true;
}

bool Parser::expect_ident(std::string_view text, Node* into) {
  if (eat_ident(text, into)) return true;
  expected("`" + std::string(text) + "`");
  return false;
}

bool Parser::expect_op(std::string_view op, Node* into) {
  if (eat_op(op, into)) return true;
  expected("`" + std::string(op) + "`");
  return false;
}

// On a mismatch the cursor stays put and no node is made.
Node* Parser::enter(NodeKind kind, Delimiter delimiter) {
  const TokenTree* t = peek();
  if (!t || !t->is_group(delimiter)) {
    switch (delimiter) {
      case Delimiter::Parenthesis:
        return expected("`(`");
      case Delimiter::Brace:
        return expected("`{`");
      case Delimiter::Bracket:
        return expected("`[`");
      case Delimiter::None:
        return expected("a group");
    }
  }
  Node* node = tree_->make_delimited(kind, *t);
  ++top_.pos;
  // The stream lives in the group, which lives in the parent stream.
  descend(*t, false);
  // The content may itself begin with an invisible group.
  settle();
  return node;
}

// Must pair with a successful enter: at the input's own frame there is no outer frame to go back
// to.
bool Parser::leave() {
  if (!at_end()) {
    fail("unexpected token");
    return false;
  }
  // Leave invisible groups that ended, then the group itself.
  while (top_.invisible) pop_frame();
  pop_frame();
  // The group just left may have been the last token of an invisible group, or be followed by
  // another one.
  settle();
  return true;
}

// Being at the end of a parenthesized group does not count, even when nothing follows it. A group
// under read_invisible counts as visible here and in error_span, as its flag is cleared.
bool Parser::at_input_end() const {
  if (peek()) return false;
  for (const Frame* f = &top_; f->outer; f = f->outer) {
    if (!f->invisible) return false;
  }
  return true;
}

Span Parser::error_span() const {
  if (const TokenTree* t = peek()) return t->is_group() ? t->span_open() : t->span();
  for (const Frame* f = &top_; f->outer; f = f->outer) {
    if (!f->invisible) return f->close_span;
  }
  return Span::call_site();
}

std::nullptr_t Parser::fail(std::string message) {
  Span span = error_span();
  return fail_at(std::move(message), span, span);
}

// Later failures while callers unwind do not replace the first message. The null result lets a
// grammar function record and return in one statement.
std::nullptr_t Parser::fail_at(std::string message, Span first, Span last) {
  if (!failed_) {
    failed_ = true;
    error_ = Error{std::move(message), first, last};
  }
  return nullptr;
}

// At the end of the top-level input a missing `;` reads "unexpected end of input, expected `;`";
// inside a group it is just "expected `;`".
std::nullptr_t Parser::expected(std::string_view what) {
  std::string message = "expected " + std::string(what);
  if (at_input_end()) message = "unexpected end of input, " + message;
  return fail(std::move(message));
}

size_t Parser::stack_used() const {
  return stack_distance(stack_base_, QUOREL_STACK_POSITION());
}

// Using exactly the budget still passes. The guard only records the failure, so the caller has to
// test it and return.
Parser::Nesting::Nesting(Parser& p) : ok_(p.stack_used() <= p.stack_budget_) {
  if (!ok_) p.fail("nesting too deep");
}

Parser::Checkpoint Parser::checkpoint() {
  return Checkpoint(this, top_, failed_);
}

void Parser::rewind(Checkpoint& saved) {
  if (saved.owner_ != this) throw InternalError{"a checkpoint rewinds another parser"};
  if (saved.rewound_) throw InternalError{"a checkpoint is rewound to twice"};
  top_ = saved.at_;
  // error_ keeps its old text, which counts only while failed_ is set; the next failure overwrites
  // it.
  failed_ = saved.failed_;
  // The flag stops the destructor from dropping the same pin again. Slots taken since the
  // checkpoint become free at a later pop_frame with no pins left.
  saved.rewound_ = true;
  --pins_;
}

// Only misses are noted, in the order asked, and repeated questions are listed repeatedly.
bool Lookahead::peek_ident(std::string_view keyword) {
  if (p_->peek_ident(keyword)) return true;
  note("`" + std::string(keyword) + "`");
  return false;
}

bool Lookahead::peek_op(std::string_view op) {
  if (p_->peek_op(op)) return true;
  note("`" + std::string(op) + "`");
  return false;
}

Error Lookahead::error() const {
  std::string message;
  if (expected_.empty()) {
    message = "unexpected token";
  } else if (expected_.size() == 1) {
    message = "expected " + expected_[0];
  } else if (expected_.size() == 2) {
    message = "expected " + expected_[0] + " or " + expected_[1];
  } else {
    message = "expected one of: ";
    for (size_t i = 0; i < expected_.size(); ++i) {
      if (i) message += ", ";
      message += expected_[i];
    }
  }
  if (p_->at_input_end()) {
    return Error::at("unexpected end of input, " + message, Span::call_site());
  }
  // The end of a delimited group also comes here, and the span is then its closing delimiter.
  return Error::at(message, p_->error_span());
}

}  // namespace quorel::syntax
