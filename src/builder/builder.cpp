#include "builder/builder.h"

#include <array>
#include <iterator>
#include <string>

#include "builder/template_lexer.h"
#include "syntax/error.h"

namespace quorel::builder {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenStreamBuilder;
using tokens::TokenTree;

namespace {

// Templates are ours and shallow; deeper nesting is a defect.
constexpr size_t kMaxDepth = 32;

// Expands one template into `out`. The tokens of open groups pile up at the
// end of `out`; a closing delimiter moves its group's tokens into a stream of
// exactly their size and leaves the group tree in their place, so each group
// costs one allocation for its tokens.
class Expander {
 public:
  Expander(TokenStreamBuilder& out, const Holes& holes, Span span)
      : out_(out), holes_(holes), span_(span) {}

  // Expands lexemes up to the end of the template.
  void expand(TemplateLexer& lx) {
    for (;;) {
      Lexeme l = lx.next();
      switch (l.kind) {
        case LexemeKind::End:
          if (depth_ != 0) lx.fail("unclosed group");
          return;
        case LexemeKind::Open:
          if (depth_ == kMaxDepth) lx.fail("groups nested too deep");
          groups_[depth_++] = OpenGroup{l.delimiter, out_.size()};
          break;
        case LexemeKind::Close:
          if (depth_ == 0) lx.fail("unbalanced closing delimiter");
          close_group(lx, l.delimiter);
          break;
        case LexemeKind::Ident:
          out_.push(TokenTree::ident(l.text, span_, l.raw));
          break;
        case LexemeKind::Lifetime:
          out_.push(TokenTree::punct('\'', Spacing::Joint, span_));
          out_.push(TokenTree::ident(l.text, span_));
          break;
        case LexemeKind::Punct:
          out_.push(TokenTree::punct(l.ch, l.spacing, span_));
          break;
        case LexemeKind::Literal:
          out_.push(TokenTree::literal(l.text, span_));
          break;
        case LexemeKind::Hole:
          if (!holes_.fill(l.text, out_, span_)) lx.fail("no hole `" + std::string(l.text) + "`");
          break;
      }
    }
  }

 private:
  struct OpenGroup {
    Delimiter delimiter;
    size_t first;  // index in `out_` of the group's first token
  };

  void close_group(const TemplateLexer& lx, Delimiter delimiter) {
    const OpenGroup& open = groups_[--depth_];
    if (open.delimiter != delimiter) lx.fail("mismatched closing delimiter");
    std::vector<TokenTree>& trees = out_.trees();
    auto first = trees.begin() + static_cast<std::ptrdiff_t>(open.first);
    std::vector<TokenTree> inner(std::make_move_iterator(first),
                                 std::make_move_iterator(trees.end()));
    trees.erase(first, trees.end());
    out_.push(TokenTree::group(delimiter, TokenStream(std::move(inner)), span_));
  }

  TokenStreamBuilder& out_;
  const Holes& holes_;
  Span span_;
  std::array<OpenGroup, kMaxDepth> groups_;
  size_t depth_ = 0;
};

// Identifiers given as text, the holes of `quote`.
class IdentHoles final : public Holes {
 public:
  IdentHoles(const Arg* args, size_t count) : args_(args), count_(count) {}

  bool fill(std::string_view name, TokenStreamBuilder& out, Span span) const override {
    for (size_t i = 0; i < count_; ++i) {
      if (args_[i].name != name) continue;
      if (args_[i].ident.empty()) syntax::internal_error("empty identifier piece");
      out.push(TokenTree::ident(args_[i].ident, span));
      return true;
    }
    return false;
  }

 private:
  const Arg* args_;
  size_t count_;
};

}  // namespace

TokenStream expand_template(std::string_view tmpl, const Holes& holes, Span span) {
  TokenStreamBuilder out;
  // Room for the template's own tokens at every depth: about one per three
  // characters, so that the vector seldom grows.
  out.trees().reserve(tmpl.size() / 3 + 4);
  Expander expander(out, holes, span);
  TemplateLexer lexer(tmpl);
  expander.expand(lexer);
  return out.finish();
}

TokenStream quote(std::string_view tmpl, const Arg* args, size_t count) {
  return expand_template(tmpl, IdentHoles(args, count), Span::call_site());
}

}  // namespace quorel::builder
