// Quasi-quoting: generated code written as Rust text with interpolation
// points, so that a template reads like the code it makes. Skeletons
// (skeleton.h) read their templates with it.
//
//   using namespace quorel::builder;
//   TokenStream body = quote("Box::pin(async move { #body })", {{"body", block}});
//   TokenStream bound = quote("#name: 'quorel +", {{"name", "Self"}}, at(span));
//
// Interpolation: `#name` inserts the piece `name`. `#` followed by anything
// but an identifier stays a `#` token, so attributes (`#[inline]`,
// `#![...]`) are written as in Rust.
//
// Spans: every template token gets the call-site span, or the one span given
// with `at(span)`; interpolated pieces keep their own tokens and spans (an
// identifier given as text takes the template's span). Spacing follows
// proc_macro: `::` is `:` joint + `:` alone, `'a` is `'` joint + `a`.
//
// The texts of the tokens are views of the template and of the text pieces,
// so those must outlive the tokens: string literals do; generated names come
// from tokens::Host::keep (see format.h). Pieces refer to their values
// without copying them: build the piece list in the call.
//
// Templates are fixed strings of the macro: a malformed one (unbalanced
// groups, an unknown piece) is an internal defect and throws
// syntax::InternalError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "tokens/token.h"

namespace quorel::builder {

// One value to interpolate: tokens, or an identifier given as text
// (`"r#fn"` makes a raw identifier, `"'a"` a lifetime). The constructors are
// implicit so that pieces are written inline, in the argument list of
// `quote`.
class Piece {
 public:
  Piece(const tokens::TokenStream& stream) : kind_(Kind::Stream), data_(&stream) {}
  Piece(const tokens::TokenTree& tree) : kind_(Kind::Tree), data_(&tree) {}
  Piece(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Piece(const char* text) : kind_(Kind::Text), text_(text) {}

  // Appends the piece to `out`; an identifier given as text gets `span`.
  void emit(tokens::TokenStreamBuilder& out, tokens::Span span) const;

 private:
  enum class Kind : uint8_t { Stream, Tree, Text };

  Kind kind_;
  const void* data_ = nullptr;
  std::string_view text_;
};

struct Arg {
  std::string_view name;
  Piece piece;
};
using Args = std::initializer_list<Arg>;

// The span of a template's own tokens.
class At {
 public:
  explicit constexpr At(tokens::Span span) : span_(span) {}
  constexpr tokens::Span span() const { return span_; }

 private:
  tokens::Span span_;
};
constexpr At at(tokens::Span span) {
  return At(span);
}
inline constexpr At kCallSite = At(tokens::Span::call_site());

tokens::TokenStream quote(std::string_view tmpl, Args args = {}, At where = kCallSite);
inline tokens::TokenStream quote(std::string_view tmpl, At where) {
  return quote(tmpl, {}, where);
}

// The same with the pieces in an array.
tokens::TokenStream quote(std::string_view tmpl, const Arg* args, size_t count,
                          At where = kCallSite);

}  // namespace quorel::builder
