#include "builder/skeleton.h"

#include <unordered_map>
#include <utility>

#include "builder/builder.h"
#include "builder/parse_back.h"
#include "syntax/error.h"
#include "syntax/node_class.h"
#include "syntax/small_stack.h"

namespace quorel::builder {

using syntax::Element;
using syntax::Node;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

bool of_kind(const Node& node, HoleKind kind) {
  switch (kind) {
    case HoleKind::Type:
      return syntax::is_type(node.kind);
    case HoleKind::Expr:
      return syntax::is_expression(node.kind);
    case HoleKind::Pattern:
      return syntax::is_pattern(node.kind);
    case HoleKind::Stmts:
    case HoleKind::Token:
      return false;
  }
  return false;
}

// `tree` with every span in it, at every depth, replaced by `span`, as the
// builder gives a template's own tokens.
TokenTree respanned(const TokenTree& tree, Span span) {
  if (!tree.is_group()) return tree.with_span(span);
  std::vector<TokenTree> inner;
  inner.reserve(tree.stream().size());
  for (const TokenTree& t : tree.stream()) inner.push_back(respanned(t, span));
  return TokenTree::group(tree.delimiter(), TokenStream(std::move(inner)), span);
}

}  // namespace

Skeleton::Skeleton(std::string_view tmpl, Read read, std::initializer_list<HoleDecl> holes) {
  // Each hole is read as an identifier whose text is the skeleton's own copy
  // of its name, so that hole tokens are known by address.
  std::vector<Arg> args;
  args.reserve(holes.size());
  for (const HoleDecl& hole : holes) {
    const std::string& text = hole_names_.emplace_back(
        hole.kind == HoleKind::Token && !hole.stand_in.empty() ? hole.stand_in : hole.name);
    args.push_back(Arg{hole.name, Piece(std::string_view(text))});
  }
  TokenStream stream = quote(tmpl, args.data(), args.size());
  root_ = parse_as(tree_, stream, read, "template");

  // Parents and leaf counts of every node, the root first.
  std::vector<std::pair<const Node*, const Node*>> order{{root_, nullptr}};
  for (size_t i = 0; i < order.size(); ++i) {
    for (const Element& e : order[i].first->children) {
      if (e.node()) order.emplace_back(e.node(), order[i].first);
    }
  }
  std::unordered_map<const Node*, std::pair<const Node*, size_t>> info;  // parent, leaves
  for (const auto& [node, parent] : order) info[node] = {parent, 0};
  for (size_t i = order.size(); i-- > 0;) {
    const Node* node = order[i].first;
    for (const Element& e : node->children) {
      info[node].second += e.node() ? info[e.node()].second : 1;
    }
  }

  holes_.assign(holes.size(), Hole{nullptr, nullptr, HoleKind::Type});
  for (const auto& [node, parent] : order) {
    for (const Element& e : node->children) {
      if (!e.is_token() || !e.token().is_ident()) continue;
      size_t index = 0;
      while (index < hole_names_.size() && e.token().text().data() != hole_names_[index].data()) {
        ++index;
      }
      if (index == hole_names_.size()) continue;
      const HoleDecl& declared = holes.begin()[index];
      Hole& hole = holes_[index];
      if (hole.node || hole.token) {
        syntax::internal_error("template hole `" + std::string(declared.name) + "` used twice");
      }
      hole.kind = declared.kind;
      if (declared.kind == HoleKind::Token) {
        hole.token = e.leaf();
      } else if (declared.kind == HoleKind::Stmts) {
        // `#name;`: the statement among statements that holds the hole and `;`.
        const Node* n = node;
        while (info[n].first && info[n].first != root_ &&
               !info[n].first->is(syntax::NodeKind::Block)) {
          n = info[n].first;
        }
        if (n->is(syntax::NodeKind::ExprStmt) && info[n].second == 2 &&
            n->children.back().is_punct(';')) {
          hole.node = n;
        }
      } else {
        for (const Node* n = node; n && info[n].second == 1; n = info[n].first) {
          if (of_kind(*n, declared.kind)) hole.node = n;
        }
      }
      if (!hole.node && !hole.token) {
        syntax::internal_error("template hole `" + std::string(declared.name) +
                               "` is not one node of its kind: " + std::string(tmpl));
      }
    }
  }
  for (size_t i = 0; i < holes_.size(); ++i) {
    if (!holes_[i].node && !holes_[i].token) {
      syntax::internal_error("template hole `" + std::string(holes.begin()[i].name) +
                             "` not found");
    }
  }
}

// Iterative, like Tree::clone; the skeleton's nodes are only read.
Node* Skeleton::instantiate(syntax::Tree& tree, std::initializer_list<Fill> fills,
                            Span span) const {
  if (fills.size() != holes_.size()) {
    syntax::internal_error("template fills do not match its holes");
  }
  for (size_t i = 0; i < holes_.size(); ++i) {
    const Fill& fill = fills.begin()[i];
    bool filled = holes_[i].kind == HoleKind::Token   ? true
                  : holes_[i].kind == HoleKind::Stmts ? fill.list() != nullptr
                                                      : fill.node() != nullptr;
    if (!filled) syntax::internal_error("template hole left empty");
  }
  auto fill_of_node = [&](const Node* node) -> const Fill* {
    for (size_t i = 0; i < holes_.size(); ++i) {
      if (holes_[i].node == node) return &fills.begin()[i];
    }
    return nullptr;
  };
  auto fill_of_token = [&](const tokens::TokenTree* token) -> const Fill* {
    for (size_t i = 0; i < holes_.size(); ++i) {
      if (holes_[i].token == token) return &fills.begin()[i];
    }
    return nullptr;
  };
  if (const Fill* fill = fill_of_node(root_)) {
    if (!fill->node()) syntax::internal_error("a statement list cannot be a whole template");
    return fill->node();
  }
  const bool shared_tokens = span == Span::call_site();
  Node* root = tree.make(root_->kind);
  // A skeleton node and its copy, whose children are still to be made.
  struct Copy {
    const Node* from;
    Node* to;
  };
  syntax::SmallStack<Copy> work;
  work.push({root_, root});
  while (!work.empty()) {
    auto [from, to] = work.pop();
    if (from->group) {
      tree.delimit(*to, syntax::Delimiters{from->group->delimiter, span, span, span, nullptr});
    }
    to->children.reserve(tree, from->children.size());
    for (const Element& e : from->children) {
      if (e.node()) {
        if (const Fill* fill = fill_of_node(e.node())) {
          if (fill->node()) {
            to->children.emplace_back(tree, fill->node());
          } else {
            to->children.insert(tree, to->children.end(), fill->list()->begin(),
                                fill->list()->end());
          }
          continue;
        }
        Node* copy = tree.make(e.node()->kind);
        to->children.emplace_back(tree, copy);
        work.push({e.node(), copy});
      } else if (const Fill* fill = fill_of_token(e.leaf())) {
        if (fill->token()) to->children.emplace_back(tree, fill->token());
      } else if (shared_tokens) {
        to->children.push_back(tree, e);
      } else {
        to->children.push_back(tree, tree.leaf(respanned(e.token(), span)));
      }
    }
  }
  return root;
}

}  // namespace quorel::builder
