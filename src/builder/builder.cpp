#include "builder/builder.h"

#include <array>
#include <iterator>
#include <string>

#include "builder/template_lexer.h"
#include "syntax/error.h"
#include "syntax/printer.h"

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
constexpr size_t kNoIndex = static_cast<size_t>(-1);

// Expands one template into `out`. The tokens of open groups pile up at the
// end of `out`; a closing delimiter moves its group's tokens into a stream of
// exactly their size and leaves the group tree in their place, so each group
// costs one allocation for its tokens.
class Expander {
 public:
  Expander(TokenStreamBuilder& out, const Arg* args, size_t count, Span span)
      : out_(out), args_(args), count_(count), span_(span) {}

  // Expands lexemes up to the end of the template, or, in a repetition body
  // (`index` set), up to the `)` that closes the body.
  void expand(TemplateLexer& lx, size_t index) {
    const size_t base = depth_;
    for (;;) {
      Lexeme l = lx.next();
      switch (l.kind) {
        case LexemeKind::End:
          if (index != kNoIndex) lx.fail("unclosed `#(`");
          if (depth_ != base) lx.fail("unclosed group");
          return;
        case LexemeKind::Open:
          if (depth_ == kMaxDepth) lx.fail("groups nested too deep");
          groups_[depth_++] = OpenGroup{l.delimiter, out_.size()};
          break;
        case LexemeKind::Close:
          if (depth_ == base) {
            if (index != kNoIndex && l.delimiter == Delimiter::Parenthesis) return;
            lx.fail("unbalanced closing delimiter");
          }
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
        case LexemeKind::Hole: {
          const Piece& piece = find(lx, l.text);
          if (!piece.is_list()) {
            piece.emit(out_, span_);
          } else if (index != kNoIndex) {
            piece.emit(out_, index, span_);
          } else {
            lx.fail("list piece outside a repetition");
          }
          break;
        }
        case LexemeKind::RepeatOpen:
          if (index != kNoIndex) lx.fail("nested repetition");
          repeat(lx);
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

  // At just after `#(`: sizes the repetition from the lists its body names,
  // reads the separator and `*`, then expands the body once per element.
  void repeat(TemplateLexer& lx) {
    const size_t body = lx.position();
    size_t count = kNoIndex;
    int depth = 0;
    for (;;) {
      Lexeme l = lx.next();
      if (l.kind == LexemeKind::End) lx.fail("unclosed `#(`");
      if (l.kind == LexemeKind::RepeatOpen) lx.fail("nested repetition");
      if (l.kind == LexemeKind::Open) ++depth;
      if (l.kind == LexemeKind::Close && depth-- == 0) break;
      if (l.kind != LexemeKind::Hole) continue;
      const Piece& piece = find(lx, l.text);
      if (!piece.is_list()) continue;
      if (count != kNoIndex && count != piece.size()) lx.fail("lists of unequal length");
      count = piece.size();
    }
    if (count == kNoIndex) lx.fail("repetition names no list piece");

    // The separator: punctuation up to the `*` that ends the repetition.
    std::array<char, 3> separator{};
    size_t separator_size = 0;
    for (;;) {
      Lexeme l = lx.next();
      if (l.kind != LexemeKind::Punct) lx.fail("expected `*` after a repetition");
      if (l.ch == '*') break;
      if (separator_size == separator.size()) lx.fail("separator too long");
      separator[separator_size++] = l.ch;
    }
    const size_t after = lx.position();

    for (size_t i = 0; i < count; ++i) {
      if (i > 0) out_.push_op(std::string_view(separator.data(), separator_size), span_);
      TemplateLexer body_lexer(lx.source(), body);
      expand(body_lexer, i);
    }
    lx.reset(after);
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
    case Kind::Node:
      if (data_) syntax::print(*static_cast<const syntax::Node*>(data_), out);
      break;
    case Kind::Text:
      emit_text(out, text_, span);
      break;
    default:
      syntax::internal_error("list piece used as a single piece");
  }
}

void Piece::emit(TokenStreamBuilder& out, size_t index, Span span) const {
  if (index >= size_) syntax::internal_error("list piece index out of range");
  switch (kind_) {
    case Kind::StreamList:
      out.append(static_cast<const TokenStream*>(data_)[index]);
      break;
    case Kind::TreeList:
      out.push(static_cast<const TokenTree*>(data_)[index]);
      break;
    case Kind::NodeList: {
      const syntax::Node* node = static_cast<const syntax::Node* const*>(data_)[index];
      if (node) syntax::print(*node, out);
      break;
    }
    case Kind::TextList:
      emit_text(out, static_cast<const std::string_view*>(data_)[index], span);
      break;
    default:
      emit(out, span);
  }
}

void quote_into(TokenStreamBuilder& out, std::string_view tmpl, Args args, At where) {
  Expander expander(out, args.begin(), args.size(), where.span());
  TemplateLexer lexer(tmpl);
  expander.expand(lexer, kNoIndex);
}

TokenStream quote(std::string_view tmpl, const Arg* args, size_t count, At where) {
  TokenStreamBuilder out;
  // Room for the template's own tokens at every depth: about one per three
  // characters, so that the vector seldom grows.
  out.trees().reserve(tmpl.size() / 3 + 4);
  Expander expander(out, args, count, where.span());
  TemplateLexer lexer(tmpl);
  expander.expand(lexer, kNoIndex);
  return out.finish();
}

TokenStream quote(std::string_view tmpl, Args args, At where) {
  return quote(tmpl, args.begin(), args.size(), where);
}

}  // namespace quorel::builder
