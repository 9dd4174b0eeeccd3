// Quasi-quoting: generated code written as Rust text with interpolation
// points, so that a template reads like the code it makes.
//
//   using namespace quorel::builder;
//   TokenStream body = quote("Box::pin(async move { #body })", {{"body", block}});
//   TokenStream attr = quote("#[allow(#(#lints),*)]", {{"lints", lint_names}}, at(span));
//   TokenStream bound = quote("#name: 'quorel +", {{"name", "Self"}});
//
// Interpolation:
//   #name          inserts the piece `name`;
//   #(...)*        repeats its body once per element of the list pieces it
//   #(...),*       names (`#x` inside means the i-th element of `x`), with an
//                  optional punctuation separator (`,`, `+`, `;`, `=>` ...)
//                  between repetitions. All lists named in one body must have
//                  the same length; single pieces in a body repeat as they are.
//   `#` followed by anything but an identifier or `(` stays a `#` token, so
//   attributes (`#[inline]`, `#![...]`) are written as in Rust.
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
// groups, an unknown piece, a list outside a repetition, lists of unequal
// length) is an internal defect and throws syntax::InternalError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "syntax/node.h"
#include "tokens/token.h"

namespace quorel::builder {

// One value to interpolate: tokens, a node (printed with syntax::print; a
// null node inserts nothing), an identifier given as text (`"r#fn"` makes a
// raw identifier, `"'a"` a lifetime), or a list of those for repetitions.
// The constructors are implicit so that pieces are written inline, in the
// argument list of `quote`.
class Piece {
 public:
  Piece(const tokens::TokenStream& stream) : kind_(Kind::Stream), data_(&stream) {}
  Piece(const tokens::TokenTree& tree) : kind_(Kind::Tree), data_(&tree) {}
  Piece(const syntax::Node* node) : kind_(Kind::Node), data_(node) {}
  Piece(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Piece(const char* text) : kind_(Kind::Text), text_(text) {}
  Piece(const std::vector<tokens::TokenStream>& list) : Piece(Kind::StreamList, list) {}
  Piece(const std::vector<tokens::TokenTree>& list) : Piece(Kind::TreeList, list) {}
  Piece(const std::vector<syntax::Node*>& list) : Piece(Kind::NodeList, list) {}
  Piece(const std::vector<const syntax::Node*>& list) : Piece(Kind::NodeList, list) {}
  Piece(const std::vector<std::string_view>& list) : Piece(Kind::TextList, list) {}

  bool is_list() const { return kind_ >= Kind::StreamList; }
  size_t size() const { return size_; }

  // Appends the piece (element `index` of a list) to `out`; template-made
  // identifiers get `span`.
  void emit(tokens::TokenStreamBuilder& out, tokens::Span span) const;
  void emit(tokens::TokenStreamBuilder& out, size_t index, tokens::Span span) const;

 private:
  enum class Kind : uint8_t { Stream, Tree, Node, Text, StreamList, TreeList, NodeList, TextList };

  template <typename T>
  Piece(Kind kind, const std::vector<T>& list)
      : kind_(kind), data_(list.data()), size_(list.size()) {}

  Kind kind_;
  const void* data_ = nullptr;
  size_t size_ = 0;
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

// Appends the expansion of `tmpl` to `out`.
void quote_into(tokens::TokenStreamBuilder& out, std::string_view tmpl, Args args = {},
                At where = kCallSite);

}  // namespace quorel::builder
