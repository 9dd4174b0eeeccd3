// Templates read once per process: generated code written as Rust text, lexed
// and parsed the first time it is needed into an immutable tree with holes,
// then copied into each expansion's tree with the holes filled.
//
//   static const Skeleton kFuture("Pin<Box<dyn Future<Output = #output>>>",
//                                 syntax::parse_type, {{"output", Hole::Type}});
//   Node* type = kFuture.instantiate(tree, {output_type});
//
// A hole `#name` stands where the grammar reads one node of its category: the
// fill replaces the outermost node of that category that holds nothing but
// the hole (for a type hole in `Output = #output`, the path type `output`).
// Fills are nodes of the expansion's tree and move into the copy as they are.
//
// Spans: the template's own tokens and groups carry the span given to
// `instantiate`. Tokens at the call-site span are shared with the skeleton,
// not copied.
//
// Thread safety: a skeleton is immutable once constructed; declare it as a
// function-local static, whose initialisation the language makes safe, and
// instantiate it from any thread.
//
// A template that does not parse, names an unknown hole, or has a hole that
// no node of its category holds alone is a defect of the macro and throws
// syntax::InternalError when the skeleton is built.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/node.h"
#include "syntax/parser.h"
#include "tokens/token.h"

namespace quorel::builder {

enum class HoleKind { Type, Expr };

struct HoleSpec {
  std::string_view name;
  HoleKind kind;
};

class Skeleton {
 public:
  using Read = syntax::Node* (*)(syntax::Parser&);

  Skeleton(std::string_view tmpl, Read read, std::initializer_list<HoleSpec> holes = {});
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  // A copy of the skeleton in `tree`; `fills` in the order of the holes.
  syntax::Node* instantiate(syntax::Tree& tree, std::initializer_list<syntax::Node*> fills = {},
                            tokens::Span span = tokens::Span::call_site()) const;

 private:
  syntax::Tree tree_;
  syntax::Node* root_ = nullptr;
  std::deque<std::string> hole_names_;      // the texts hole tokens view
  std::vector<const syntax::Node*> holes_;  // the node each fill replaces
};

}  // namespace quorel::builder
