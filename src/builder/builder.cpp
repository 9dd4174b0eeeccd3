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

void emit_text(TokenStreamBuilder& out, std::string_view text, Span span) {
  if (text.size() > 1 && text[0] == '\'') {
    out.push(TokenTree::punct('\'', Spacing::Joint, span));
    out.push(TokenTree::ident(text.substr(1), span));
  } else if (text.size() > 2 && text.substr(0, 2) == "r#") {
    out.push(TokenTree::ident(text.substr(2), span, /*raw=*/true));
  } else if (!text.empty()) {
    out.push(TokenTree::ident(text, span));
  } else {
    syntax::internal_error("empty identifier piece");
  }
}

// Templates are ours and shallow; deeper nesting is a defect.
constexpr size_t kMaxDepth = 32;

// Expands one template into `out`. The tokens of open groups pile up at the
// end of `out`; a closing delimiter moves its group's tokens into a stream of
// exactly their size and leaves the group tree in their place, so each group
// costs one allocation for its tokens.
class Expander {
 public:
  Expander(TokenStreamBuilder& out, const Arg* args, size_t count, Span span)
      : out_(out), args_(args), count_(count), span_(span) {}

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
          find(lx, l.text).emit(out_, span_);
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

  const Piece& find(const TemplateLexer& lx, std::string_view name) const {
    for (size_t i = 0; i < count_; ++i) {
      if (args_[i].name == name) return args_[i].piece;
    }
    lx.fail("no piece `" + std::string(name) + "`");
  }

  TokenStreamBuilder& out_;
  const Arg* args_;
  size_t count_;
  Span span_;
  std::array<OpenGroup, kMaxDepth> groups_;
  size_t depth_ = 0;
};

}  // namespace

void Piece::emit(TokenStreamBuilder& out, Span span) const {
  switch (kind_) {
    case Kind::Stream:
      out.append(*static_cast<const TokenStream*>(data_));
      break;
    case Kind::Tree:
      out.push(*static_cast<const TokenTree*>(data_));
      break;
    case Kind::Text:
      emit_text(out, text_, span);
      break;
  }
}

TokenStream quote(std::string_view tmpl, const Arg* args, size_t count, At where) {
  TokenStreamBuilder out;
  // Room for the template's own tokens at every depth: about one per three
  // characters, so that the vector seldom grows.
  out.trees().reserve(tmpl.size() / 3 + 4);
  Expander expander(out, args, count, where.span());
  TemplateLexer lexer(tmpl);
  expander.expand(lexer);
  return out.finish();
}

TokenStream quote(std::string_view tmpl, Args args, At where) {
  return quote(tmpl, args.begin(), args.size(), where);
}

}  // namespace quorel::builder
