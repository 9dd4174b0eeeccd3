#include "syntax/parser.h"

#include "syntax/keywords.h"

namespace quorel::syntax {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenTree;

Parser::Parser(const tokens::TokenStream& stream, Tree& tree) : tree_(&tree), root_(stream) {
  // Nodes point at the tokens they are given, so the tree keeps the input.
  tree.keep(stream);
  frames_.push_back(Frame{&root_, 0, false, Span::call_site()});
  settle();
}

void Parser::settle() {
  for (;;) {
    Frame& top = frames_.back();
    if (top.pos < top.stream->size()) {
      const TokenTree& t = (*top.stream)[top.pos];
      if (t.is_group(Delimiter::None)) {
        ++top.pos;
        frames_.push_back(Frame{&t.stream(), 0, true, t.span_close()});
        continue;
      }
      return;
    }
    if (!top.invisible) return;
    frames_.pop_back();
  }
}

// Walks `ahead` visible tokens on from the current one without changing the
// cursor. Invisible groups are entered and left as `settle` would.
const TokenTree* Parser::raw_at(size_t ahead) const {
  const Frame& top = frames_.back();
  // Fast path: no invisible group in the way.
  {
    size_t end = top.pos + ahead;
    if (end < top.stream->size()) {
      bool clear = true;
      for (size_t i = top.pos; i <= end; ++i) {
        if ((*top.stream)[i].is_group(Delimiter::None)) {
          clear = false;
          break;
        }
      }
      if (clear) return &(*top.stream)[end];
    } else if (!top.invisible) {
      return nullptr;
    }
  }
  // Slow path: a private copy of the frame positions.
  struct Pos {
    const tokens::TokenStream* stream;
    size_t pos;
    bool invisible;
  };
  std::vector<Pos> stack;
  stack.reserve(frames_.size());
  for (const Frame& f : frames_) stack.push_back(Pos{f.stream, f.pos, f.invisible});
  for (;;) {
    Pos& p = stack.back();
    if (p.pos < p.stream->size()) {
      const TokenTree& t = (*p.stream)[p.pos];
      if (t.is_group(Delimiter::None)) {
        ++p.pos;
        stack.push_back(Pos{&t.stream(), 0, true});
        continue;
      }
      if (ahead == 0) return &t;
      --ahead;
      ++p.pos;
      continue;
    }
    if (!p.invisible) return nullptr;
    stack.pop_back();
  }
}

const TokenTree* Parser::peek(size_t ahead) const {
  return raw_at(ahead);
}

const TokenTree* Parser::peek_raw() const {
  // The cursor is settled, so an invisible group at the current position has
  // already been entered; report it from the parent frame when the walk is at
  // the very start of such a group.
  const Frame& top = frames_.back();
  if (top.invisible && top.pos == 0 && frames_.size() >= 2) {
    const Frame& parent = frames_[frames_.size() - 2];
    return &(*parent.stream)[parent.pos - 1];
  }
  return top.pos < top.stream->size() ? &(*top.stream)[top.pos] : nullptr;
}

bool Parser::at_invisible_group() const {
  const Frame& top = frames_.back();
  return top.invisible && top.pos == 0 && top.pos < top.stream->size();
}

bool Parser::peek_ident(std::string_view text, size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t && t->is_ident(text);
}

bool Parser::peek_any_ident(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t && t->is_ident();
}

bool Parser::peek_non_keyword_ident(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t && t->is_ident() && (t->raw() || !is_reserved_keyword(t->text()));
}

bool Parser::peek_op(std::string_view op, size_t ahead) const {
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek(ahead + i);
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && !t->joint()) return false;
  }
  return true;
}

bool Parser::peek_op_exact(std::string_view op, size_t ahead) const {
  if (!peek_op(op, ahead)) return false;
  const TokenTree* last = peek(ahead + op.size() - 1);
  if (!last->joint()) return true;
  const TokenTree* after = peek(ahead + op.size());
  return !(after && after->is_punct());
}

bool Parser::peek_group(Delimiter delimiter, size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t && t->is_group(delimiter);
}

bool Parser::peek_literal(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  return t && t->is_literal();
}

bool Parser::peek_lifetime(size_t ahead) const {
  const TokenTree* t = peek(ahead);
  if (!t || !t->is_punct('\'') || !t->joint()) return false;
  const TokenTree* name = peek(ahead + 1);
  return name && name->is_ident();
}

const TokenTree& Parser::bump(Node* into) {
  Frame& top = frames_.back();
  const TokenTree& t = (*top.stream)[top.pos];
  ++top.pos;
  settle();
  if (into) into->children.emplace_back(&t);
  return t;
}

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
  Frame& top = frames_.back();
  ++top.pos;
  // The stream lives in the group, which lives in the parent stream.
  frames_.push_back(Frame{&t->stream(), 0, false, t->span_close()});
  settle();
  return node;
}

bool Parser::leave() {
  if (!at_end()) {
    fail("unexpected token");
    return false;
  }
  // Pop invisible frames that ended, then the group itself.
  while (frames_.back().invisible) frames_.pop_back();
  frames_.pop_back();
  settle();
  return true;
}

bool Parser::at_input_end() const {
  if (peek()) return false;
  for (const Frame& f : frames_) {
    if (f.stream != &root_ && !f.invisible) return false;
  }
  return true;
}

Span Parser::error_span() const {
  if (const TokenTree* t = peek()) return t->is_group() ? t->span_open() : t->span();
  for (size_t i = frames_.size(); i-- > 0;) {
    if (!frames_[i].invisible && i > 0) return frames_[i].close_span;
  }
  return Span::call_site();
}

std::nullptr_t Parser::fail(std::string message) {
  Span span = error_span();
  return fail_at(std::move(message), span, span);
}

std::nullptr_t Parser::fail_at(std::string message, Span first, Span last) {
  if (!failed_) {
    failed_ = true;
    error_ = Error{std::move(message), first, last};
  }
  return nullptr;
}

std::nullptr_t Parser::expected(std::string_view what) {
  std::string message = "expected " + std::string(what);
  if (at_input_end()) message = "unexpected end of input, " + message;
  return fail(std::move(message));
}

void Parser::advance_to(const Parser& fork) {
  frames_ = fork.frames_;
  depth_ = fork.depth_;
  if (fork.failed_ && !failed_) {
    failed_ = true;
    error_ = fork.error_;
  }
}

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
  return Error::at(message, p_->error_span());
}

}  // namespace quorel::syntax
