// Token trees and token streams, the currency between the hosts and the core.
//
// Text is never copied into a token: identifiers and literals hold a view of
// storage that outlives the expansion (the host's input buffer, a source file,
// a string literal of a template, or the host's text arena). Streams share
// their trees, so copying a stream (macro bodies are copied several times per
// expansion) is a reference-count increment.
#pragma once

#include <cstdint>
#include <memory>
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

class TokenTree {
 public:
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
    return kind_ == TokenKind::Ident && text_ == text && !raw_;
  }
  bool is_punct(char ch) const { return kind_ == TokenKind::Punct && ch_ == ch; }
  bool is_group(Delimiter d) const;

  // Ident: the name without `r#`. Literal: the source text. Punct: empty.
  std::string_view text() const { return text_; }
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
  TokenKind kind_ = TokenKind::Punct;
  Spacing spacing_ = Spacing::Alone;
  bool raw_ = false;
  char ch_ = 0;
  uint32_t origin_ = kNoOrigin;
  Span span_;
  std::string_view text_;
  std::shared_ptr<const Group> group_;
};

// An immutable sequence of token trees with shared storage.
class TokenStream {
 public:
  TokenStream() = default;
  explicit TokenStream(std::vector<TokenTree> trees);

  bool empty() const { return !trees_ || trees_->empty(); }
  size_t size() const { return trees_ ? trees_->size() : 0; }
  const TokenTree& operator[](size_t i) const { return (*trees_)[i]; }
  const TokenTree* begin() const { return trees_ ? trees_->data() : nullptr; }
  const TokenTree* end() const { return trees_ ? trees_->data() + trees_->size() : nullptr; }

  // The trees as a fresh, mutable vector.
  std::vector<TokenTree> to_vector() const;
  // True when both streams share the same storage (cheap identity test).
  bool same_storage(const TokenStream& other) const { return trees_ == other.trees_; }

 private:
  std::shared_ptr<const std::vector<TokenTree>> trees_;
};

struct Group {
  Delimiter delimiter = Delimiter::None;
  Span open;
  Span close;
  TokenStream stream;
};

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
