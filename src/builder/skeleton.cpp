/*
 * Parses a template once and then copies it on demand, with its holes replaced by the caller's
 * nodes, statement lists or tokens. The constructor quotes the template with an identifier for
 * each hole, parses it, finds the node or token each hole stands for, and has `compile_steps`
 * flatten the tree into `steps_` and `items_`. `instantiate` replays these lists into the caller's
 * tree without lexing or parsing again. Fills are matched to holes by position, in the order in
 * which the holes were declared.
 */
#include "builder/skeleton.h"

#include <unordered_map>
#include <utility>

#include "builder/builder.h"
#include "builder/parse_back.h"
#include "syntax/error.h"
#include "syntax/node_class.h"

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
  // A group is rebuilt because the tokens inside need the span too. The recursion is bounded,
  // since `quote` refuses templates nested deeper than 32 groups.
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
    // `args` and the tokens made from it view these strings, so adding a later name must not move
    // an earlier one. A Token hole with a `stand_in` is parsed as that text, while the template
    // still refers to it by `name`.
    const std::string& text = hole_names_.emplace_back(
        hole.kind == HoleKind::Token && !hole.stand_in.empty() ? hole.stand_in : hole.name);
    args.push_back(Arg{hole.name, text});
  }
  TokenStream stream = quote(tmpl, args.data(), args.size());
  root_ = parse_as(tree_, stream, read, "template");

  // Parents and leaf counts of every node, the root first.
  std::vector<std::pair<const Node*, const Node*>> order{{root_, nullptr}};
  // The list grows while it is walked, hence the index; a parent always lands before its children.
  for (size_t i = 0; i < order.size(); ++i) {
    for (const Element& e : order[i].first->children) {
      if (e.node()) order.emplace_back(e.node(), order[i].first);
    }
  }
  std::unordered_map<const Node*, std::pair<const Node*, size_t>> info;  // parent, leaves
  for (const auto& [node, parent] : order) info[node] = {parent, 0};
  // Backwards, so that the children's totals are ready before their parent adds them up.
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
      // Compares addresses, not letters: an identifier `output` written in the template points
      // into the template's text and is not taken for a hole named `output`.
      while (index < hole_names_.size() && e.token().text().data() != hole_names_[index].data()) {
        ++index;
      }
      if (index == hole_names_.size()) continue;
      const HoleDecl& declared = holes.begin()[index];
      Hole& hole = holes_[index];
      // `quote` would fill a repeated name each time, but a hole here records a single place.
      if (hole.node || hole.token) {
        syntax::internal_error("template hole `" + std::string(declared.name) + "` used twice");
      }
      hole.kind = declared.kind;
      if (declared.kind == HoleKind::Token) {
        hole.token = e.leaf();
      } else if (declared.kind == HoleKind::Stmts) {
        // `#name;`: the statement among statements that holds the hole and `;`.
        const Node* n = node;
        // Climbs to a direct child of the root or of a block. `#body;` has two leaves there, the
        // name and `;`, and is accepted; `f(#body);` has more, so the hole stays unset and the
        // check below throws.
        while (info[n].first && info[n].first != root_ &&
               !info[n].first->is(syntax::NodeKind::Block)) {
          n = info[n].first;
        }
        if (n->is(syntax::NodeKind::ExprStmt) && info[n].second == 2 &&
            n->children.back().is_punct(';')) {
          hole.node = n;
        }
      } else {
        // Keeps the outermost node of the kind that covers nothing but the hole. In `Vec<#output>`
        // the climb ends before the type that also holds `Vec`, whose leaf count is above 1.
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
  // Must come last: it looks up each child in the finished `holes_`.
  compile_steps();
}

void Skeleton::compile_steps() {
  auto hole_of = [&](const Node* node, const tokens::TokenTree* token) -> size_t {
    for (size_t i = 0; i < holes_.size(); ++i) {
      if (node ? holes_[i].node == node : holes_[i].token == token) return i;
    }
    return holes_.size();
  };
  // `order[i]` and `steps_[i]` describe the same node and must grow together. If the root's
  // children are a node, a token and a hole, step 0 owns items 0 to 2, and the node becomes step
  // 1, whose items start at 3.
  std::vector<const Node*> order{root_};
  steps_.push_back(Step{root_->kind, root_->group != nullptr,
                        root_->group ? root_->group->delimiter : tokens::Delimiter::None, 0, 0});
  for (size_t i = 0; i < order.size(); ++i) {
    const Node* from = order[i];
    steps_[i].first_item = uint32_t(items_.size());
    steps_[i].item_count = uint32_t(from->children.size());
    for (const Element& e : from->children) {
      Node* child = e.node();
      size_t hole = hole_of(child, child ? nullptr : e.leaf());
      if (hole < holes_.size()) {
        // The hole's own subtree is not queued, so its identifier never reaches a copy.
        items_.push_back(Item{Item::What::Hole, uint32_t(hole), Element()});
      } else if (child) {
        items_.push_back(Item{Item::What::Node, uint32_t(order.size()), Element()});
        order.push_back(child);
        steps_.push_back(Step{child->kind, child->group != nullptr,
                              child->group ? child->group->delimiter : tokens::Delimiter::None, 0,
                              0});
      } else {
        items_.push_back(Item{Item::What::Token, 0, e});
      }
    }
  }
}

Node* Skeleton::instantiate(syntax::Tree& tree, std::initializer_list<Fill> fills,
                            Span span) const {
  if (fills.size() != holes_.size()) {
    syntax::internal_error("template fills do not match its holes");
  }
  // Checked before any node is made. Only a Token hole may be left empty; it then adds no child.
  for (size_t i = 0; i < holes_.size(); ++i) {
    const Fill& fill = fills.begin()[i];
    bool filled = holes_[i].kind == HoleKind::Token   ? true
                  : holes_[i].kind == HoleKind::Stmts ? fill.list() != nullptr
                                                      : fill.node() != nullptr;
    if (!filled) syntax::internal_error("template hole left empty");
  }
  for (size_t i = 0; i < holes_.size(); ++i) {
    // The whole template is one hole: the fill itself is the result, and `span` plays no part.
    if (holes_[i].node != root_) continue;
    const Fill& fill = fills.begin()[i];
    if (!fill.node()) syntax::internal_error("a statement list cannot be a whole template");
    return fill.node();
  }
  // `quote` put the template's tokens at the call site, so for that span they are used as they
  // are; any other span needs new leaves.
  const bool shared_tokens = span == Span::call_site();
  // The node made for each step; a step's node is made with its parent's
  // children, before the step runs.
  constexpr size_t kLocalSteps = 64;
  Node* local[kLocalSteps];
  Node** made = steps_.size() <= kLocalSteps ? local
                                             : static_cast<Node**>(tree.arena()->allocate(
                                                   steps_.size() * sizeof(Node*), alignof(Node*)));
  made[0] = tree.make(steps_[0].kind);
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    Node* to = made[i];
    if (step.delimited) {
      tree.delimit(*to, syntax::Delimiters{step.delimiter, span, span, span, nullptr});
    }
    // A statement list counts as one item here, so a longer one makes the children outgrow this.
    to->children.reserve(tree, step.item_count);
    const Item* item = items_.data() + step.first_item;
    for (const Item* end = item + step.item_count; item != end; ++item) {
      switch (item->what) {
        case Item::What::Node: {
          Node* copy = tree.make(steps_[item->index].kind);
          made[item->index] = copy;
          to->children.emplace_back(tree, copy);
          break;
        }
        case Item::What::Hole: {
          const Fill& fill = fills.begin()[item->index];
          if (holes_[item->index].kind == HoleKind::Token) {
            if (fill.token()) to->children.emplace_back(tree, fill.token());
          } else if (fill.node()) {
            to->children.emplace_back(tree, fill.node());
          } else {
            // The list takes the place of the whole `#name;` statement, so the template's `;` is
            // not copied.
            to->children.insert(tree, to->children.end(), fill.list()->begin(), fill.list()->end());
          }
          break;
        }
        case Item::What::Token:
          if (shared_tokens) {
            to->children.push_back(tree, item->token);
          } else {
            to->children.push_back(tree, tree.leaf(respanned(item->token.token(), span)));
          }
          break;
      }
    }
  }
  return made[0];
}

}  // namespace quorel::builder
