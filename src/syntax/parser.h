// The parser's state: a cursor over token trees, the first error, and the
// guard on how deep it may recurse. The grammar itself lives in the
// grammar_*.cpp files as free functions over a Parser (see grammar.h).
//
// Conventions for grammar functions:
// - A function returns the node it read, or null after recording an error
//   with `fail`; callers return null at once when a callee did.
// - Tokens move into nodes with `bump(node)`; every token read ends up in
//   exactly one node.
// - Invisible groups are looked into: `peek` and `bump` see through them.
//   `peek_raw` shows such a group itself, for the readers that keep it
//   (GroupType, GroupExpr, GroupPat).
// - To try a reading, take a `checkpoint()` and `rewind` to it when the
//   reading fails; the error it recorded goes with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::syntax {

// The native stack one parse may use, from the parser's construction to its
// deepest recursion; deeper input is refused with "nesting too deep". The
// compiler and rust-analyzer run macros on threads of 8 MiB, and the caller
// and the rest of the expansion need room too. Measured, not counted, so
// that every construct may nest as deep as the stack allows (some 5,000
// levels of the costliest ones), whatever its frames cost in this build.
// AddressSanitizer's frames are about five times larger; its builds, which
// only run tests, get more so that a thousand levels still fit.
#if defined(__SANITIZE_ADDRESS__)
#define QUOREL_LARGE_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOREL_LARGE_FRAMES 1
#endif
#endif
#ifdef QUOREL_LARGE_FRAMES
inline constexpr size_t kStackBudget = size_t{6} << 20;
#else
inline constexpr size_t kStackBudget = size_t{4} << 20;
#endif

class Parser {
 public:
  Parser(const tokens::TokenStream& stream, Tree& tree, size_t stack_budget = kStackBudget);
  // Speculation saves and rewinds positions (see Checkpoint); a copy would
  // share this parser's frames.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  Tree& tree() { return *tree_; }
  Node* make(NodeKind kind) { return tree_->make(kind); }

  // ---- cursor ------------------------------------------------------------
  // The token `ahead` positions on, inside the current group, or null at its
  // end. Sees through invisible groups.
  const tokens::TokenTree* peek(size_t ahead = 0) const {
    // Most groups hold no invisible group: then the answer is an index.
    if (top_.clear) {
      size_t at = top_.pos + ahead;
      if (at < top_.size) return top_.trees + at;
      if (!top_.invisible) return nullptr;
    }
    return raw_at(ahead);
  }
  // The current tree without looking into an invisible group.
  const tokens::TokenTree* peek_raw() const;
  bool at_end() const { return peek() == nullptr; }

  // These tests are asked several times per token, with literal texts:
  // inline, a test compiles to a few comparisons.
  // The keyword or identifier `text` at `ahead` (not raw: `r#fn` is not `fn`).
  bool peek_ident(std::string_view text, size_t ahead = 0) const {
    const tokens::TokenTree* t = peek(ahead);
    return t && t->is_ident(text);
  }
  // Any identifier, keywords included.
  bool peek_any_ident(size_t ahead = 0) const {
    const tokens::TokenTree* t = peek(ahead);
    return t && t->is_ident();
  }
  // An identifier that is not a reserved keyword (raw identifiers count).
  bool peek_non_keyword_ident(size_t ahead = 0) const;
  // Punctuation `op` of one or more characters, glued as the lexer glues
  // operators: every character but the last is joint. `peek_op("<")` is also
  // true at `<=`, `<<`; use `peek_op_exact` to exclude longer operators.
  bool peek_op(std::string_view op, size_t ahead = 0) const {
    for (size_t i = 0; i < op.size(); ++i) {
      const tokens::TokenTree* t = peek(ahead + i);
      if (!t || !t->is_punct(op[i])) return false;
      if (i + 1 < op.size() && !t->joint()) return false;
    }
    return true;
  }
  bool peek_op_exact(std::string_view op, size_t ahead = 0) const;
  bool peek_group(tokens::Delimiter delimiter, size_t ahead = 0) const {
    const tokens::TokenTree* t = peek(ahead);
    return t && t->is_group(delimiter);
  }
  bool peek_literal(size_t ahead = 0) const {
    const tokens::TokenTree* t = peek(ahead);
    return t && t->is_literal();
  }
  // A lifetime or label: `'` joint, then an identifier.
  bool peek_lifetime(size_t ahead = 0) const;

  // Moves the current token into `into` (null: drop it) and returns it. The
  // token stays where it is, in a stream the tree keeps; `into` points at it.
  const tokens::TokenTree& bump(Node* into) {
    const tokens::TokenTree& t = top_.trees[top_.pos];
    ++top_.pos;
    // Only a stream with invisible groups, or the end of an invisible one,
    // needs the cursor settled.
    if (!top_.clear || (top_.pos == top_.size && top_.invisible)) settle();
    if (into) into->children.emplace_back(*tree_, &t);
    return t;
  }
  // Moves the punctuation tokens of `op` into `into`.
  void bump_op(std::string_view op, Node* into);
  // Eats `text` / `op` into `into` when present.
  bool eat_ident(std::string_view text, Node* into);
  bool eat_op(std::string_view op, Node* into);
  // Requires `text` / `op`, else records "expected `text`".
  bool expect_ident(std::string_view text, Node* into);
  bool expect_op(std::string_view op, Node* into);

  // Reads the current group (which must be `delimiter`) into a new delimited
  // node of `kind`, and makes the cursor walk its content. Pair with `leave`.
  Node* enter(NodeKind kind, tokens::Delimiter delimiter);
  // Leaves the group entered last; fails with "unexpected token" when
  // tokens are left in it.
  bool leave();

  // ---- invisible groups -------------------------------------------------
  // True at the first token of an invisible group (the innermost one when
  // several start here).
  bool at_invisible_group() const;
  // Reads the invisible group at the cursor with `read` (a callable returning
  // Node*), bounded by the group: `read` must consume it whole, else
  // "unexpected token". The result is wrapped in a delimited node of `kind`.
  template <typename Read>
  Node* read_invisible(NodeKind kind, Read read) {
    const tokens::TokenTree* group = peek_raw();
    top_.invisible = false;
    Node* inner = read();
    if (!inner) return nullptr;
    if (!at_end()) return fail("unexpected token");
    pop_frame();
    settle();
    Node* node = tree_->make_delimited(kind, *group);
    node->children.emplace_back(*tree_, inner);
    return node;
  }

  // ---- errors ------------------------------------------------------------
  // Records `message` at the current token (or at the end of the group) and
  // returns null. Only the first error is kept.
  std::nullptr_t fail(std::string message);
  std::nullptr_t fail_at(std::string message, tokens::Span first, tokens::Span last);
  // "expected X" at the current token.
  std::nullptr_t expected(std::string_view what);
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }
  // The span an error at the current position points at: the current token
  // (a group's opening delimiter), else the closing delimiter of the group
  // being read, else the call site.
  tokens::Span error_span() const;
  // True when the cursor is at the end of the top-level input.
  bool at_input_end() const;

  // ---- nesting -----------------------------------------------------------
  // Every recursive step of the grammar passes a Nesting guard, which fails
  // with "nesting too deep" once the stack used since the parser was made
  // exceeds its budget.
  class Nesting {
   public:
    explicit Nesting(Parser& p);
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    explicit operator bool() const { return ok_; }

   private:
    bool ok_;
  };

  // ---- speculation -------------------------------------------------------
  // A saved read position and error state, for one rewind at most. It
  // belongs to its parser, which keeps the frames of the groups around the
  // position while the checkpoint lives and has not been rewound to, so it
  // stays valid however the parser moves on.
  class Checkpoint;
  Checkpoint checkpoint();
  // Back to `saved`: the position, and no error if there was none then.
  // Nodes made since stay in the tree, unreachable.
  void rewind(Checkpoint& saved);

  // Set while an invisible group is read a second way after the first way
  // failed. Nested groups then get one reading only, which keeps the retries
  // linear however deep such groups nest.
  class SecondReading {
   public:
    explicit SecondReading(Parser& p) : p_(p) { ++p.second_readings_; }
    ~SecondReading() { --p_.second_readings_; }
    SecondReading(const SecondReading&) = delete;
    SecondReading& operator=(const SecondReading&) = delete;

   private:
    Parser& p_;
  };
  bool second_reading() const { return second_readings_ > 0; }

 private:
  // A position in one token stream. The frames of the groups around it are
  // immutable while the cursor is inside them (and while a checkpoint may
  // return there), so a copy of the current frame is a complete position.
  struct Frame {
    const Frame* outer;              // the enclosing group's frame; null for the input
    const tokens::TokenTree* trees;  // the group's stream, which outlives the parser
    size_t size;
    size_t pos;
    tokens::Span close_span;  // for errors at the end of the group
    bool invisible;           // entered implicitly; left implicitly at its end
    bool clear;               // no invisible group among `trees`
  };
  static Frame frame_of(const Frame* outer, const tokens::TokenStream& stream,
                        tokens::Span close_span, bool invisible);

  // Makes `group` (at the current position, already stepped over) the
  // current stream.
  void descend(const tokens::TokenTree& group, bool invisible);
  // Back to the enclosing group's frame. Its slot, and every slot above it,
  // is free again unless a checkpoint may still return inside.
  void pop_frame() {
    const Frame* outer = top_.outer;
    top_ = *outer;
    if (pins_ == 0) free_frames_from(outer);
  }
  Frame* push_frame_slot();
  void free_frames_from(const Frame* slot);
  // Enters invisible groups at the current position and leaves exhausted
  // invisible ones, so that the cursor stands at a visible token.
  void settle();
  const tokens::TokenTree* raw_at(size_t ahead) const;
  size_t stack_used() const;

  Tree* tree_;
  tokens::TokenStream root_;
  Frame top_;
  // The frames of the groups around the cursor, a stack over blocks that
  // double in size (the first holds 64), so the slots of groups left serve
  // the groups entered next. A slot is at (frame_block_, frame_in_block_).
  struct FrameBlock {
    std::unique_ptr<Frame[]> frames;
    size_t size;
  };
  std::vector<FrameBlock> frame_blocks_;
  size_t frame_block_ = 0;
  size_t frame_in_block_ = 0;
  // Checkpoints that live and have not been rewound to: while there are
  // any, frames are not reused.
  int pins_ = 0;
  std::uintptr_t stack_base_;
  size_t stack_budget_;
  int second_readings_ = 0;
  bool failed_ = false;
  Error error_;
};

class Parser::Checkpoint {
 public:
  ~Checkpoint() {
    if (!rewound_) --owner_->pins_;
  }
  Checkpoint(const Checkpoint&) = delete;
  Checkpoint& operator=(const Checkpoint&) = delete;

 private:
  friend class Parser;
  Checkpoint(Parser* owner, Frame at, bool failed) : owner_(owner), at_(at), failed_(failed) {
    ++owner->pins_;
  }
  Parser* owner_;
  Frame at_;
  bool failed_;
  bool rewound_ = false;
};

// Records the tokens a parser was asked about at one position and builds the
// "expected ..." message from them. The message describes the parser's
// position when `error` is called.
class Lookahead {
 public:
  explicit Lookahead(const Parser& p) : p_(&p) {}

  bool peek_ident(std::string_view keyword);  // records "`keyword`"
  bool peek_op(std::string_view op);          // records "`op`"
  void note(std::string what) { expected_.push_back(std::move(what)); }

  // "expected X", "expected X or Y", "expected one of: X, Y, Z", prefixed
  // with "unexpected end of input, " at the end of the input.
  Error error() const;

 private:
  const Parser* p_;
  std::vector<std::string> expected_;
};

}  // namespace quorel::syntax
