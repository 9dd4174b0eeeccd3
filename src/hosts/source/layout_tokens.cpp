#include "hosts/source/layout_tokens.h"

#include <vector>

#include "syntax/keywords.h"
#include "tokens/token_text.h"

namespace quorel::hosts::source {

namespace {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

// A brace group that holds statements, items, attributes or blocks gets a
// line per entry, and so does one whose parenthesized parts hold a block
// (`{ Box::pin(async move { .. }) }`); one of plain expressions (`{ N }`,
// `S { a, b }`) stays on its line. Looking two levels down keeps the work
// linear: each tree is looked at by its parent and its grandparent.
bool is_block(const TokenStream& s) {
  for (const TokenTree& t : s) {
    if (t.is_punct(';') || t.is_punct('#')) return true;
    if (!t.is_group()) continue;
    if (t.is_group(Delimiter::Brace)) {
      if (!t.stream().empty()) return true;
      continue;
    }
    for (const TokenTree& inner : t.stream()) {
      if (inner.is_group(Delimiter::Brace) && !inner.stream().empty()) return true;
    }
  }
  return false;
}

// A list of fields, variants or match arms: entries end with `,`.
bool is_list(const TokenStream& s) {
  for (const TokenTree& t : s) {
    if (t.is_punct(';') || t.is_ident("fn")) return false;
  }
  return true;
}

// What the layout needs to know of a printed token.
struct Mark {
  enum class Kind : uint8_t { Start, Ident, Literal, Punct, Open, Close };
  Kind kind = Kind::Start;
  char ch = 0;
  bool joint = false;
  bool callable = false;       // an identifier that a `(` may follow directly
  bool keyword = false;        // a reserved word that is not a path segment
  bool path_colon = false;     // the second `:` of `::`
  bool follows_word = false;   // a `!` right after an identifier or `#`
  bool ends_with_dot = false;  // a literal such as `1.`
  Delimiter delimiter = Delimiter::None;
  Span span;

  bool is_word() const { return kind == Kind::Ident || kind == Kind::Literal; }
  bool is_punct(char c) const { return kind == Kind::Punct && ch == c; }
  bool is_open(Delimiter d) const { return kind == Kind::Open && delimiter == d; }
};

Mark mark_of(const TokenTree& tree, const Mark& before) {
  Mark m;
  switch (tree.kind()) {
    case TokenKind::Ident:
      m.kind = Mark::Kind::Ident;
      m.keyword = !tree.raw() && syntax::is_reserved_keyword(tree.text()) &&
                  tree.text() != "Self" && tree.text() != "self" && tree.text() != "super" &&
                  tree.text() != "crate";
      m.callable = !m.keyword || tree.text() == "fn" || tree.text() == "pub";
      break;
    case TokenKind::Literal:
      m.kind = Mark::Kind::Literal;
      m.ends_with_dot = !tree.text().empty() && tree.text().back() == '.';
      break;
    case TokenKind::Punct:
      m.kind = Mark::Kind::Punct;
      m.ch = tree.ch();
      m.joint = tree.joint();
      m.path_colon = m.ch == ':' && before.is_punct(':') && before.joint;
      m.follows_word = m.ch == '!' && (before.kind == Mark::Kind::Ident || before.is_punct('#'));
      break;
    case TokenKind::Group:
      m.kind = Mark::Kind::Open;
      m.delimiter = tree.delimiter();
      break;
  }
  m.span = tree.is_group() ? tree.span_open() : tree.span();
  return m;
}

class Layout {
 public:
  Layout(const SourceHost& host, std::string_view indent, std::string& out)
      : host_(host), indent_(indent), out_(out) {}

  // Groups are walked with an explicit stack, so depth costs no recursion.
  void print(const TokenStream& stream) {
    frames_.push_back(Frame{&stream, nullptr, 0, true, 0});
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next == frame.stream->size()) {
        Frame done = frame;
        frames_.pop_back();
        leave(done);
        continue;
      }
      const TokenTree& tree = (*frame.stream)[frame.next++];
      const TokenTree* following =
          frame.next < frame.stream->size() ? &(*frame.stream)[frame.next] : nullptr;
      if (tree.is_group(Delimiter::None)) {
        // Invisible: its trees stand where it stands.
        frames_.push_back(Frame{&tree.stream(), &tree, 0, frame.block, frame.level});
        continue;
      }
      Mark next = mark_of(tree, last_);
      separate(next, tree, following, frame);
      if (tree.is_group()) {
        enter(tree, next);
      } else {
        token(tree, next);
        if (frame.block) end_entry(frame, tree);
      }
    }
  }

 private:
  struct Frame {
    const TokenStream* stream;
    const TokenTree* group;  // null for the top level
    size_t next;
    bool block;                // entries on lines of their own
    int level;                 // indentation of its entries
    bool attribute = false;    // the brackets of `#[...]` or `#![...]` in a block
    bool list = false;         // a block whose entries end with `,`
    int angles = 0;            // `<` not closed yet, so `,` separates generic arguments
    bool after_where = false;  // a where clause is open; its body starts a line
  };

  // Where an entry of a block ends, and generic brackets of a list.
  void end_entry(Frame& frame, const TokenTree& tree) {
    if (tree.is_punct(';')) {
      break_ = true;
      frame.after_where = false;
    } else if (tree.is_punct(',')) {
      break_ = frame.list && frame.angles == 0 && !frame.after_where;
    } else if (tree.is_punct('<')) {
      ++frame.angles;
    } else if (tree.is_punct('>') && frame.angles > 0 && !arrow_) {
      --frame.angles;
    } else if (tree.is_ident("where")) {
      frame.after_where = true;
    }
  }

  bool is_user(Span span) const {
    return span.location < host_.location_count() && span.hygiene < Span::kMixedSite &&
           host_.hygiene(span) == Hygiene::User;
  }

  bool only_space_between(uint32_t begin, uint32_t end) const {
    constexpr uint32_t kLongestGap = 80;  // beyond it, some other token surely sits there
    if (end - begin > kLongestGap) return false;
    std::string_view text = host_.text().substr(begin, end - begin);
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  }

  void newline(int level) {
    out_ += '\n';
    out_ += indent_;
    out_.append(static_cast<size_t>(level) * 4, ' ');
  }

  // Whitespace that keeps two tokens apart as tokens: words would merge,
  // an alone punct would join the next punct, `r#`, `b'`, `1.` would start
  // other tokens.
  static bool must_space(const Mark& a, const Mark& b, const TokenTree& b_tree,
                         const TokenTree* after_b) {
    if (a.is_word() && b.is_word()) return true;
    if (a.kind == Mark::Kind::Ident && (b.is_punct('#') || b.is_punct('\''))) return true;
    if (a.kind == Mark::Kind::Literal) {
      // `1.` `.` would read as `1` `..`, `1` `.` `0` as `1.0`.
      if (b.is_punct('.')) {
        return a.ends_with_dot || b_tree.joint() || !after_b || after_b->is_literal();
      }
      return !(b.is_punct(',') || b.is_punct(';') || b.kind == Mark::Kind::Close);
    }
    if (a.kind == Mark::Kind::Punct && b.kind == Mark::Kind::Punct) return true;
    return a.is_punct('#') && b.kind == Mark::Kind::Literal;
  }

  // Spacing between tokens that were not next to each other in the file.
  static bool wants_space(const Mark& a, const Mark& b, const TokenTree* after_b) {
    bool a_punct = a.kind == Mark::Kind::Punct;
    bool a_ends_operand =
        (a.kind == Mark::Kind::Ident && !a.keyword) || a.kind == Mark::Kind::Close;
    if ((b.is_punct(',') || b.is_punct(';')) && !a_punct) return false;
    if (b.is_punct('.') && a_ends_operand) return false;
    if (a.is_punct('.') && b.is_word()) return false;
    if (a.callable && (b.is_open(Delimiter::Parenthesis) || b.is_open(Delimiter::Bracket))) {
      return false;
    }
    if (a.is_punct('#') && b.is_open(Delimiter::Bracket)) return false;
    bool call_group = b.is_open(Delimiter::Parenthesis) || b.is_open(Delimiter::Bracket);
    if (a.is_punct('!') && a.follows_word && call_group) return false;
    if (a.kind == Mark::Kind::Ident && b.is_punct('!') && after_b && after_b->is_group()) {
      return false;
    }
    // Paths and type ascriptions: `a::b`, `x: T`.
    if (b.is_punct(':') && a_ends_operand) return false;
    if (a.path_colon && b.kind == Mark::Kind::Ident) return false;
    // Generic arguments, the only use of `<` and `>` in generated code.
    if (b.is_punct('<') && a.kind == Mark::Kind::Ident) return false;
    if (a.is_punct('<') && b.kind == Mark::Kind::Ident) return false;
    if (b.is_punct('>') && a_ends_operand) return false;
    if (a.is_punct('>') && b.is_open(Delimiter::Parenthesis)) return false;  // `fn f<T>(`
    return true;
  }

  void separate(const Mark& next, const TokenTree& tree, const TokenTree* following,
                const Frame& frame) {
    const Mark& last = last_;
    bool pending_break = break_;
    break_ = false;
    if (last.kind == Mark::Kind::Start) return;
    if (last.kind == Mark::Kind::Punct && last.joint) {
      // Never split what the lexer glued; `/` `/` would open a comment.
      if (last.ch == '/' && (next.is_punct('/') || next.is_punct('*'))) out_ += ' ';
      return;
    }
    if (frame.block) {
      // After a block or body, unless the expression goes on (`} else`,
      // `}.await`, `} + 1`).
      bool after_block =
          closed_brace_ &&
          !(next.kind == Mark::Kind::Punct && !next.is_punct('#') && !next.is_punct('\'')) &&
          !tree.is_ident("else") && !tree.is_ident("as") && !next.is_open(Delimiter::Parenthesis) &&
          !next.is_open(Delimiter::Bracket);
      bool body_after_where = frame.after_where && next.is_open(Delimiter::Brace);
      if (pending_break || after_block || tree.is_ident("where") || body_after_where) {
        newline(frame.level);
        return;
      }
    }
    if (last.kind == Mark::Kind::Open) return;  // `(x`, `[x`
    if (must_space(last, next, tree, following)) {
      out_ += ' ';
      return;
    }
    // Tokens that followed each other in the file keep their spacing.
    if (is_user(last.span) && is_user(next.span)) {
      const Location& a = host_.location(last.span);
      const Location& b = host_.location(next.span);
      if (a.end == b.begin) return;
      if (a.end < b.begin && only_space_between(a.end, b.begin)) {
        out_ += ' ';
        return;
      }
    }
    if (wants_space(last, next, following)) out_ += ' ';
  }

  void token(const TokenTree& tree, const Mark& mark) {
    arrow_ = tree.is_punct('>') && last_.joint && (last_.is_punct('-') || last_.is_punct('='));
    tokens::append_leaf_text(tree, out_);
    last_ = mark;
    closed_brace_ = false;
    // An attribute's bracket is a group; the line ends after it (see leave).
  }

  void enter(const TokenTree& group, const Mark& mark) {
    Frame& parent = frames_.back();
    Delimiter d = group.delimiter();
    out_ += tokens::open_char(d);
    last_ = mark;
    closed_brace_ = false;
    bool block = d == Delimiter::Brace && is_block(group.stream());
    int level = block ? parent.level + 1 : parent.level;
    const TokenStream& siblings = *parent.stream;
    size_t at = parent.next - 1;  // the group itself
    bool attribute =
        d == Delimiter::Bracket && parent.block && at >= 1 &&
        (siblings[at - 1].is_punct('#') ||
         (at >= 2 && siblings[at - 1].is_punct('!') && siblings[at - 2].is_punct('#')));
    if (parent.block && d == Delimiter::Brace) parent.after_where = false;
    frames_.push_back(Frame{&group.stream(), &group, 0, block, level});
    frames_.back().attribute = attribute;
    frames_.back().list = block && is_list(group.stream());
    if (block) break_ = true;
    if (d == Delimiter::Brace && !block && !group.stream().empty()) {
      out_ += ' ';
      last_.kind = Mark::Kind::Start;  // no further separator
    }
  }

  void leave(const Frame& frame) {
    if (!frame.group) return;
    Delimiter d = frame.group->delimiter();
    if (d == Delimiter::None) return;
    bool empty = frame.stream->empty();
    if (frame.block) {
      int level = frames_.empty() ? 0 : frames_.back().level;
      newline(level);
    } else if (d == Delimiter::Brace && !empty) {
      out_ += ' ';
    }
    break_ = false;
    out_ += tokens::close_char(d);
    last_ = Mark{};
    last_.kind = Mark::Kind::Close;
    last_.delimiter = d;
    last_.span = frame.group->span_close();
    closed_brace_ = d == Delimiter::Brace;
    if (frame.attribute) break_ = !frames_.empty() && frames_.back().block;
  }

  const SourceHost& host_;
  std::string_view indent_;
  std::string& out_;
  std::vector<Frame> frames_;
  Mark last_;
  bool break_ = false;         // the next token starts a line
  bool closed_brace_ = false;  // the last token closed a brace group
  bool arrow_ = false;         // the last token ended `->` or `=>`
};

}  // namespace

void layout_tokens(const TokenStream& stream, const SourceHost& host, std::string_view indent,
                   std::string& out) {
  // Text that starts with `#!` and no `[` is a shebang line, not tokens.
  if (out.empty() && stream.size() >= 2 && stream[0].is_punct('#') && stream[0].joint() &&
      stream[1].is_punct('!') && !(stream.size() > 2 && stream[2].is_group(Delimiter::Bracket))) {
    out += ' ';
  }
  Layout(host, indent, out).print(stream);
}

}  // namespace quorel::hosts::source
