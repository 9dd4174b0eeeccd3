// Token trees and token streams, the currency between the hosts and the core.
//
// Text is never copied into a token: identifiers and literals hold a view of
// storage that outlives the expansion (the host's input buffer, a source file,
// a string literal of a template, or the host's text arena). A stream either
// shares its trees (streams built here: copying one, as macro bodies are
// copied several times per expansion, is a reference-count increment), or is
// a view of trees laid out in a TokenStore, which costs no count at all.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "tokens/span.h"

namespace quorel::tokens {

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TokenKind : uint8_t { Ident, Punct, Literal, Group };

// Index of a tree in the host's input, or none. A host may hand an unchanged
// input tree back by this index instead of rebuilding it; every operation that
// changes a tree's text, span or content produces a tree without an origin.
inline constexpr uint32_t kNoOrigin = 0xFFFFFFFFu;

struct Group;
class TokenStream;
class TokenStore;

// 32 bytes: a leaf's text is a pointer and a 32-bit length (no text of a
// token comes near 4 GiB: the wire and the lexer measure input in 32 bits),
// sharing its place with a group's payload. Copying a leaf copies bytes;
// copying a group shares its payload, counted only when it owns it.
class TokenTree {
 public:
  TokenTree() noexcept : text_{nullptr, 0} {}
  TokenTree(const TokenTree& other) noexcept { copy_from(other); }
  TokenTree(TokenTree&& other) noexcept { move_from(other); }
  TokenTree& operator=(const TokenTree& other) noexcept {
    if (this != &other) {
      release();
      copy_from(other);
    }
    return *this;
  }
  TokenTree& operator=(TokenTree&& other) noexcept {
    if (this != &other) {
      release();
      move_from(other);
    }
    return *this;
  }
  ~TokenTree() { release(); }

  static TokenTree ident(std::string_view text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(std::string_view text, Span span);
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span);
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span open, Span close,
                         Span whole);

  TokenKind kind() const { return kind_; }
  bool is_ident() const { return kind_ == TokenKind::Ident; }
  bool is_punct() const { return kind_ == TokenKind::Punct; }
  bool is_literal() const { return kind_ == TokenKind::Literal; }
  bool is_group() const { return kind_ == TokenKind::Group; }

  // Identifiers compare with plain text; a raw identifier `r#fn` has text "fn".
  bool is_ident(std::string_view text) const {
    return kind_ == TokenKind::Ident && !raw_ && leaf_text() == text;
  }
  bool is_punct(char ch) const { return kind_ == TokenKind::Punct && ch_ == ch; }
  bool is_group(Delimiter d) const;

  // Ident: the name without `r#`. Literal: the source text. Punct, group: empty.
  std::string_view text() const { return is_group() ? std::string_view() : leaf_text(); }
  bool raw() const { return raw_; }
  char ch() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  bool joint() const { return spacing_ == Spacing::Joint; }

  // For a group, its whole span.
  Span span() const { return span_; }
  // A copy of this tree at another span (for a group: its whole span).
  TokenTree with_span(Span span) const;
  // A copy of a punctuation token with another spacing.
  TokenTree with_spacing(Spacing spacing) const;

  // Group accessors; only valid when is_group().
  const Group& group_data() const { return *group_; }
  Delimiter delimiter() const;
  const TokenStream& stream() const;
  Span span_open() const;
  Span span_close() const;

  uint32_t origin() const { return origin_; }
  void set_origin(uint32_t origin) { origin_ = origin; }

 private:
  friend class TokenStore;
  friend class TokenArena;

  struct Text {
    const char* data;
    uint32_t size;
  };

  std::string_view leaf_text() const { return std::string_view(text_.data, text_.size); }
  void set_text(std::string_view text) { text_ = Text{text.data(), uint32_t(text.size())}; }

  void copy_from(const TokenTree& other) noexcept {
    header_from(other);
    if (other.is_group()) {
      new (&group_) std::shared_ptr<const Group>(other.group_);
    } else {
      text_ = other.text_;
    }
  }
  void move_from(TokenTree& other) noexcept {
    header_from(other);
    if (other.is_group()) {
      new (&group_) std::shared_ptr<const Group>(std::move(other.group_));
    } else {
      text_ = other.text_;
    }
  }
  void header_from(const TokenTree& other) noexcept {
    kind_ = other.kind_;
    spacing_ = other.spacing_;
    raw_ = other.raw_;
    ch_ = other.ch_;
    origin_ = other.origin_;
    span_ = other.span_;
  }
  void release() noexcept {
    if (is_group()) group_.~shared_ptr();
  }

  TokenKind kind_ = TokenKind::Punct;
  Spacing spacing_ = Spacing::Alone;
  bool raw_ = false;
  char ch_ = 0;
  uint32_t origin_ = kNoOrigin;
  Span span_;
  union {
    Text text_;  // not a group
    // A group: owning (built by `group`), or a view of a TokenStore's group
    // that owns nothing and counts nothing.
    std::shared_ptr<const Group> group_;
  };
};

// An immutable sequence of token trees: shared storage, or a view of a
// TokenStore (see there for how long a view is valid).
class TokenStream {
 public:
  TokenStream() = default;
  explicit TokenStream(std::vector<TokenTree> trees);

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const TokenTree& operator[](size_t i) const { return trees_.get()[i]; }
  const TokenTree* begin() const { return trees_.get(); }
  const TokenTree* end() const { return trees_.get() + size_; }

  // The trees as a fresh, mutable vector.
  std::vector<TokenTree> to_vector() const;
  // True when both streams are the very same trees (cheap identity test).
  bool same_storage(const TokenStream& other) const {
    return begin() == other.begin() && size_ == other.size_;
  }
  // True when the stream shares in the ownership of its trees; false for a
  // view or an empty stream, whose trees need no keeping alive.
  bool owns_storage() const { return !same_owner(TokenStream()); }
  // True when both streams keep the same storage alive (or neither keeps any).
  bool same_owner(const TokenStream& other) const {
    return !trees_.owner_before(other.trees_) && !other.trees_.owner_before(trees_);
  }

 private:
  friend class TokenStore;
  friend class TokenArena;

  // The first tree; owns the storage, or owns nothing for a view.
  std::shared_ptr<const TokenTree> trees_;
  uint32_t size_ = 0;
};

struct Group {
  Delimiter delimiter = Delimiter::None;
  Span open;
  Span close;
  TokenStream stream;
};

static_assert(sizeof(TokenTree) <= 32, "token trees are copied and stored by the million");

// Leaves are made by the hundred thousand (the decoder makes one per input
// token): inline, so that one is built where it is stored.
inline TokenTree TokenTree::ident(std::string_view text, Span span, bool raw) {
  TokenTree t;
  t.kind_ = TokenKind::Ident;
  t.set_text(text);
  t.span_ = span;
  t.raw_ = raw;
  return t;
}

inline TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Punct;
  t.ch_ = ch;
  t.spacing_ = spacing;
  t.span_ = span;
  return t;
}

inline TokenTree TokenTree::literal(std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Literal;
  t.set_text(text);
  t.span_ = span;
  return t;
}

inline bool TokenTree::is_group(Delimiter d) const {
  return kind_ == TokenKind::Group && group_->delimiter == d;
}
inline Delimiter TokenTree::delimiter() const {
  return group_->delimiter;
}
inline const TokenStream& TokenTree::stream() const {
  return group_->stream;
}
inline Span TokenTree::span_open() const {
  return group_->open;
}
inline Span TokenTree::span_close() const {
  return group_->close;
}

// Appends trees to a stream under construction.
class TokenStreamBuilder {
 public:
  void push(TokenTree tree) { trees_.push_back(std::move(tree)); }
  void append(const TokenStream& stream);
  // `::`-style multi-character punctuation: all characters but the last joint.
  void push_op(std::string_view op, Span span);
  void push_ident(std::string_view text, Span span) { push(TokenTree::ident(text, span)); }
  bool empty() const { return trees_.empty(); }
  size_t size() const { return trees_.size(); }
  std::vector<TokenTree>& trees() { return trees_; }
  TokenStream finish() { return TokenStream(std::move(trees_)); }

 private:
  std::vector<TokenTree> trees_;
};

}  // namespace quorel::tokens
