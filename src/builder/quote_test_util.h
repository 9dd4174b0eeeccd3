// Templates filled with any tokens, at any span, for tests and benchmarks:
//
//   using namespace quorel::builder::testing;
//   TokenStream body = quote("Box::pin(async move { #body })", {{"body", block}});
//   TokenStream bound = quote("#name: 'quorel +", {{"name", "Self"}}, at(span));
//
// A piece is a token stream, one token tree, or an identifier given as text,
// which takes the template's span; streams and trees keep their own tokens
// and spans. Pieces refer to their values without copying them: build the
// piece list in the call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "builder/builder.h"
#include "tokens/token.h"

namespace quorel::builder::testing {

class Piece {
 public:
  Piece(const tokens::TokenStream& stream) : kind_(Kind::Stream), data_(&stream) {}
  Piece(const tokens::TokenTree& tree) : kind_(Kind::Tree), data_(&tree) {}
  Piece(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Piece(const char* text) : kind_(Kind::Text), text_(text) {}

  void emit(tokens::TokenStreamBuilder& out, tokens::Span span) const {
    switch (kind_) {
      case Kind::Stream:
        out.append(*static_cast<const tokens::TokenStream*>(data_));
        break;
      case Kind::Tree:
        out.push(*static_cast<const tokens::TokenTree*>(data_));
        break;
      case Kind::Text:
        out.push_ident(text_, span);
        break;
    }
  }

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

class PieceHoles final : public Holes {
 public:
  explicit PieceHoles(Args args) : args_(args) {}

  bool fill(std::string_view name, tokens::TokenStreamBuilder& out,
            tokens::Span span) const override {
    for (const Arg& arg : args_) {
      if (arg.name != name) continue;
      arg.piece.emit(out, span);
      return true;
    }
    return false;
  }

 private:
  Args args_;
};

inline tokens::TokenStream quote(std::string_view tmpl, Args args = {}, At where = kCallSite) {
  return expand_template(tmpl, PieceHoles(args), where.span());
}
inline tokens::TokenStream quote(std::string_view tmpl, At where) {
  return quote(tmpl, {}, where);
}

}  // namespace quorel::builder::testing
