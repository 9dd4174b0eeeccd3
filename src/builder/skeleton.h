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
// A statement-list hole is written `#name;` among statements; its fill, a
// list of statements, takes that statement's place. A token hole is one
// token: the template is read with the hole's stand-in text there (`mut`,
// say, where only a keyword parses), and the fill token, or nothing, takes
// its place. Fills are nodes of the expansion's tree and move into the copy
// as they are.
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

enum class HoleKind { Type, Expr, Pattern, Stmts, Token };

struct HoleDecl {
  std::string_view name;
  HoleKind kind;
  std::string_view stand_in = {};  // a token hole's text while parsing; the name if empty
};

// What fills one hole: a node, a list of statements, or a token (null for
// none). Tokens must outlive the tree, as every token child does.
class Fill {
 public:
  Fill(syntax::Node* node) : node_(node) {}                // NOLINT(google-explicit-constructor)
  Fill(const syntax::Children& list) : list_(&list) {}     // NOLINT(google-explicit-constructor)
  Fill(const tokens::TokenTree* token) : token_(token) {}  // NOLINT(google-explicit-constructor)

  syntax::Node* node() const { return node_; }
  const syntax::Children* list() const { return list_; }
  const tokens::TokenTree* token() const { return token_; }

 private:
  syntax::Node* node_ = nullptr;
  const syntax::Children* list_ = nullptr;
  const tokens::TokenTree* token_ = nullptr;
};

class Skeleton {
 public:
  using Read = syntax::Node* (*)(syntax::Parser&);

  Skeleton(std::string_view tmpl, Read read, std::initializer_list<HoleDecl> holes = {});
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  // A copy of the skeleton in `tree`; `fills` in the order of the holes.
  syntax::Node* instantiate(syntax::Tree& tree, std::initializer_list<Fill> fills = {},
                            tokens::Span span = tokens::Span::call_site()) const;

 private:
  syntax::Tree tree_;
  syntax::Node* root_ = nullptr;
  std::deque<std::string> hole_names_;  // the texts hole tokens view
  struct Hole {
    const syntax::Node* node;        // the node the fill replaces, or
    const tokens::TokenTree* token;  // the token it replaces
    HoleKind kind;
  };
  std::vector<Hole> holes_;

  // The copy as a program, so that instantiating reads no skeleton node and
  // looks no hole up: one step per node to make, in breadth-first order (the
  // root first), each with its run of children in `items_`.
  struct Step {
    syntax::NodeKind kind;
    bool delimited;
    tokens::Delimiter delimiter;
    uint32_t first_item;
    uint32_t item_count;
  };
  struct Item {
    enum class What : uint8_t { Node, Hole, Token };
    What what;
    uint32_t index;         // Node: its step; Hole: the hole
    syntax::Element token;  // Token: the skeleton's token
  };
  std::vector<Step> steps_;
  std::vector<Item> items_;
  void compile_steps();
};

}  // namespace quorel::builder
