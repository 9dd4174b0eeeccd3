// The parser's state: a cursor over token trees, the first error, and the
// nesting guard. The grammar itself lives in the grammar_*.cpp files as free
// functions over a Parser (see grammar.h).
//
// Conventions for grammar functions:
// - A function returns the node it read, or null after recording an error
//   with `fail`; callers return null at once when a callee did.
// - Tokens move into nodes with `bump(node)`; every token read ends up in
//   exactly one node.
// - Invisible groups are looked into: `peek` and `bump` see through them.
//   `peek_raw` shows such a group itself, for the readers that keep it
//   (GroupType, GroupExpr, GroupPat).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::syntax {

// Deeper nesting than this is refused with a clean error: the parser
// recurses, and the compiler runs macros on a thread of limited stack.
inline constexpr int kMaxNesting = 200;

class Parser {
 public:
  Parser(const tokens::TokenStream& stream, Tree& tree);

  Tree& tree() { return *tree_; }
  Node* make(NodeKind kind) { return tree_->make(kind); }

  // ---- cursor ------------------------------------------------------------
  // The token `ahead` positions on, inside the current group, or null at its
  // end. Sees through invisible groups.
  const tokens::TokenTree* peek(size_t ahead = 0) const;
  // The current tree without looking into an invisible group.
  const tokens::TokenTree* peek_raw() const;
  bool at_end() const { return peek() == nullptr; }

  // The keyword or identifier `text` at `ahead` (not raw: `r#fn` is not `fn`).
  bool peek_ident(std::string_view text, size_t ahead = 0) const;
  // Any identifier, keywords included.
  bool peek_any_ident(size_t ahead = 0) const;
  // An identifier that is not a reserved keyword (raw identifiers count).
  bool peek_non_keyword_ident(size_t ahead = 0) const;
  // Punctuation `op` of one or more characters, glued as the lexer glues
  // operators: every character but the last is joint. `peek_op("<")` is also
  // true at `<=`, `<<`; use `peek_op_exact` to exclude longer operators.
  bool peek_op(std::string_view op, size_t ahead = 0) const;
  bool peek_op_exact(std::string_view op, size_t ahead = 0) const;
  bool peek_group(tokens::Delimiter delimiter, size_t ahead = 0) const;
  bool peek_literal(size_t ahead = 0) const;
  // A lifetime or label: `'` joint, then an identifier.
  bool peek_lifetime(size_t ahead = 0) const;

  // Moves the current token into `into` (null: drop it) and returns it. The
  // token stays where it is, in a stream the tree keeps; `into` points at it.
  const tokens::TokenTree& bump(Node* into);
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
    frames_.back().invisible = false;
    Node* inner = read();
    if (!inner) return nullptr;
    if (!at_end()) return fail("unexpected token");
    frames_.pop_back();
    settle();
    Node* node = tree_->make_delimited(kind, *group);
    node->children.emplace_back(inner);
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
  // The depth beyond which Nesting fails; kMaxNesting unless raised.
  void set_max_nesting(int max) { max_nesting_ = max; }

  class Nesting {
   public:
    explicit Nesting(Parser& p) : p_(p), ok_(++p.depth_ <= p.max_nesting_) {
      if (!ok_) p.fail("nesting too deep");
    }
    ~Nesting() { --p_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    explicit operator bool() const { return ok_; }

   private:
    Parser& p_;
    bool ok_;
  };

  // ---- speculation -------------------------------------------------------
  // A copy of the read position. Reading from a fork never moves this
  // parser; `advance_to` moves it to where the fork stands.
  Parser fork() const { return *this; }
  void advance_to(const Parser& fork);

 private:
  struct Frame {
    const tokens::TokenStream* stream;
    size_t pos;
    bool invisible;           // entered implicitly; popped implicitly at its end
    tokens::Span close_span;  // for errors at the end of the group
  };

  // Enters invisible groups at the current position and pops exhausted
  // invisible frames, so that the top frame points at a visible token.
  void settle();
  const tokens::TokenTree* raw_at(size_t ahead) const;

  Tree* tree_;
  std::vector<Frame> frames_;
  int depth_ = 0;
  int max_nesting_ = kMaxNesting;
  bool failed_ = false;
  Error error_;
  tokens::TokenStream root_;
};

// Records the tokens a parser was asked about at one position and builds the
// "expected ..." message from them.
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
