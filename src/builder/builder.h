// Quasi-quoting: generated code written as Rust text with interpolation
// points, so that a template reads like the code it makes. Skeletons
// (skeleton.h) read their templates with it.
//
//   using namespace quorel::builder;
//   TokenStream arrow = quote("->");
//   const Arg holes[] = {{"output", "output"}};
//   TokenStream type = quote("Pin<Box<#output>>", holes, 1);
//
// Interpolation: `#name` inserts what fills the hole `name`. `#` followed by
// anything but an identifier stays a `#` token, so attributes (`#[inline]`,
// `#![...]`) are written as in Rust.
//
// Spans: every template token gets the call-site span, or the span given to
// `expand_template`; what fills a hole brings its own tokens. Spacing follows
// proc_macro: `::` is `:` joint + `:` alone, `'a` is `'` joint + `a`.
//
// The texts of the tokens are views of the template and of the hole texts,
// so those must outlive the tokens: string literals do; generated names come
// from tokens::Host::keep (see format.h).
//
// Templates are fixed strings of the macro: a malformed one (unbalanced
// groups, an unknown hole) is an internal defect and throws
// syntax::InternalError.
#pragma once

#include <cstddef>
#include <string_view>

#include "tokens/token.h"

namespace quorel::builder {

// A hole and the identifier that fills it, at the template's span.
struct Arg {
  std::string_view name;
  std::string_view ident;
};

// `tmpl` at the call-site span, each `#name` filled by the identifier of the
// `args` entry of that name.
tokens::TokenStream quote(std::string_view tmpl, const Arg* args = nullptr, size_t count = 0);

// What fills the holes of a template, for `expand_template`.
class Holes {
 public:
  // Appends what fills the hole `name` to `out`, given the span of the
  // template's own tokens; false when there is no such hole.
  virtual bool fill(std::string_view name, tokens::TokenStreamBuilder& out,
                    tokens::Span span) const = 0;

 protected:
  ~Holes() = default;
};

// `tmpl` with its own tokens at `span`, each hole filled by `holes`: the
// expansion `quote` is made of.
tokens::TokenStream expand_template(std::string_view tmpl, const Holes& holes, tokens::Span span);

}  // namespace quorel::builder
