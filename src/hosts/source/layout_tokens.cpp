#include "hosts/source/layout_tokens.h"

#include <vector>

#include "hosts/source/doc_comment.h"
#include "syntax/keywords.h"
#include "tokens/token_text.h"

namespace quorel::hosts::source {

namespace {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

// Lines longer than this are broken where a list or a signature allows it.
constexpr size_t kLineWidth = 120;
// How far ahead a line's end is looked for; a line holds fewer tokens.
constexpr size_t kLookAhead = 256;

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
  bool prefix = false;         // a `&` or `*` before an operand (`&self`, `*x`)
  Delimiter delimiter = Delimiter::None;
  Span span;

  bool is_word() const { return kind == Kind::Ident || kind == Kind::Literal; }
  bool is_punct(char c) const { return kind == Kind::Punct && ch == c; }
  bool is_open(Delimiter d) const { return kind == Kind::Open && delimiter == d; }
  bool ends_operand() const {
    return (kind == Kind::Ident && !keyword) || kind == Kind::Literal || kind == Kind::Close;
  }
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
      m.prefix = (m.ch == '&' || m.ch == '*') && !before.ends_operand() &&
                 !(before.is_punct('&') && before.joint);
      break;
    case TokenKind::Group:
      m.kind = Mark::Kind::Open;
      m.delimiter = tree.delimiter();
      break;
  }
  m.span = tree.is_group() ? tree.span_open() : tree.span();
  return m;
}

// Where measuring a line stopped.
struct Width {
  size_t columns = 0;
  bool user_break = false;  // at a line break the file has
};

class Layout {
 public:
  Layout(const SourceHost& host, std::string_view indent, std::string& out)
      : host_(host), indent_(indent), out_(out) {
    size_t line = out_.rfind('\n');
    line_start_ = line == std::string::npos ? 0 : line + 1;
  }

  // Groups are walked with an explicit stack, so depth costs no recursion.
  void print(const TokenTree* trees, size_t size) {
    frames_.push_back(Frame{trees, size, nullptr, 0, true, false, 0});
    frames_.back().block = !flat_;
    while (!frames_.empty() && !stopped_) {
      Frame& frame = frames_.back();
      if (frame.next == frame.size) {
        Frame done = frame;
        frames_.pop_back();
        leave(done);
        continue;
      }
      const TokenTree& tree = frame.trees[frame.next++];
      const TokenTree* following = frame.next < frame.size ? &frame.trees[frame.next] : nullptr;
      if (tree.is_group(Delimiter::None)) {
        // Invisible: its trees stand where it stands.
        Frame inner = frame;
        inner.trees = tree.stream().begin();
        inner.size = tree.stream().size();
        inner.group = &tree;
        inner.next = 0;
        inner.angles = 0;
        inner.after_where = false;
        inner.after_arrow = false;
        frames_.push_back(inner);
        continue;
      }
      if (!flat_ && doc_comment(frame, tree)) continue;
      Mark next = mark_of(tree, last_);
      separate(next, tree, following, frame);
      if (stopped_) break;
      unglue_dot(next);
      if (tree.is_group()) {
        enter(tree, next);
      } else {
        token(tree, next);
        end_entry(frames_.back(), tree);
      }
    }
    unglue_dot(Mark{});
    if (must_break_ && !flat_) out_ += '\n';  // a line comment ends the text
  }

  // How wide [begin, end) is laid out on one line, up to its first line
  // break; past `limit` the count stops.
  Width measure(const TokenTree* begin, const TokenTree* end, size_t limit) const {
    std::string scratch;
    Layout flat(host_, "", scratch);
    flat.flat_ = true;
    flat.limit_ = limit;
    flat.print(begin, static_cast<size_t>(end - begin));
    return Width{scratch.size(), flat.user_break_};
  }

 private:
  struct Frame {
    const TokenTree* trees;
    size_t size;
    const TokenTree* group;  // null for the top level
    size_t next;
    bool block;                // entries on lines of their own
    bool broken;               // a list too long for its line: an element per line
    int level;                 // indentation of its entries
    bool attribute = false;    // the brackets of `#[...]` or `#![...]` in a block
    bool list = false;         // a block whose entries end with `,`
    int angles = 0;            // `<` not closed yet, so `,` separates generic arguments
    bool after_where = false;  // a where clause is open; its predicates get lines
    bool after_arrow = false;  // a signature's return type is being printed
    int broken_angles = 0;     // generic arguments of the return type on lines of their own
    int anchor_indent = -1;    // indentation in the file of the line the entry started on
    int anchor_level = 0;      // and the level it is printed at
  };

  int line_level(const Frame& frame) const {
    return frame.level + (frame.after_where ? 1 : 0) + frame.broken_angles;
  }

  // Where an entry of a block or a broken list ends, and generic brackets.
  void end_entry(Frame& frame, const TokenTree& tree) {
    if (!frame.block && !frame.broken) return;
    if (tree.is_punct(';') && frame.block) {
      break_ = true;
      frame.after_where = false;
      frame.after_arrow = false;
      frame.broken_angles = 0;
      angle_breaks_.clear();
    } else if (tree.is_punct(',')) {
      break_ = frame.angles == 0 &&
               (frame.broken || frame.after_where || (frame.list && !frame.after_where));
    } else if (tree.is_punct('<')) {
      ++frame.angles;
      if (frame.block && frame.after_arrow && !frame.after_where && return_type_too_wide(frame)) {
        ++frame.broken_angles;
        angle_breaks_.push_back(frame.angles);
        break_ = true;
      }
    } else if (tree.is_punct('>') && arrow_) {
      if (frame.block && frame.angles == 0 && thin_arrow_) frame.after_arrow = true;
    } else if (tree.is_punct('>') && frame.angles > 0) {
      if (!angle_breaks_.empty() && angle_breaks_.back() == frame.angles) {
        angle_breaks_.pop_back();
        --frame.broken_angles;
      }
      --frame.angles;
    } else if (tree.is_ident("where") && frame.block) {
      frame.after_where = true;
      frame.after_arrow = false;
      break_ = true;
    }
  }

  // The return type of a signature from its `<` just printed to the end of
  // the entry does not fit the line.
  bool return_type_too_wide(const Frame& frame) const {
    size_t end = frame.next;
    size_t last = std::min(frame.size, frame.next + kLookAhead);
    while (end < last && !frame.trees[end].is_punct(';') && !frame.trees[end].is_ident("where") &&
           !frame.trees[end].is_group(Delimiter::Brace)) {
      ++end;
    }
    Width w = measure(frame.trees + frame.next, frame.trees + end, kLineWidth);
    return !w.user_break && column() + w.columns > kLineWidth;
  }

  bool is_user(Span span) const {
    return span.location < host_.location_count() && span.hygiene < Span::kMixedSite &&
           host_.hygiene(span) == Hygiene::User;
  }

  bool only_space_between(uint32_t begin, uint32_t end) const {
    constexpr uint32_t kLongestGap = 160;  // beyond it, some other token surely sits there
    if (end - begin > kLongestGap) return false;
    std::string_view text = host_.text().substr(begin, end - begin);
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  }

  // The file puts a line break between two of its tokens that follow each
  // other there.
  bool file_breaks_between(Span a_span, Span b_span) const {
    if (!is_user(a_span) || !is_user(b_span)) return false;
    const Location& a = host_.location(a_span);
    const Location& b = host_.location(b_span);
    if (a.end >= b.begin || !only_space_between(a.end, b.begin)) return false;
    return host_.text().substr(a.end, b.begin - a.end).find('\n') != std::string_view::npos;
  }

  // The indentation of the file's line holding byte `at`, tabs as four.
  int file_indent(uint32_t at) const {
    std::string_view text = host_.text();
    size_t line = at == 0 ? 0 : text.rfind('\n', at - 1);
    line = line == std::string_view::npos ? 0 : (at == 0 ? 0 : line + 1);
    int indent = 0;
    for (size_t i = line; i < at && (text[i] == ' ' || text[i] == '\t'); ++i) {
      indent += text[i] == '\t' ? 4 : 1;
    }
    return indent;
  }

  // A line break the file has, indented as far beyond its entry's start as
  // it is in the file.
  void file_line_break(const Frame& frame, Span at) {
    int spaces = (line_level(frame) + 1) * 4;
    if (frame.anchor_indent >= 0) {
      int beyond = file_indent(host_.location(at).begin) - frame.anchor_indent;
      spaces = frame.anchor_level * 4 + (beyond > 0 ? beyond : 0);
    }
    newline_at(spaces);
    user_break_ = true;
  }

  size_t column() const { return out_.size() - line_start_; }

  void newline_at(int spaces) {
    if (flat_) {
      stopped_ = true;  // a measured line ends here
      return;
    }
    out_ += '\n';
    line_start_ = out_.size();
    out_ += indent_;
    out_.append(static_cast<size_t>(spaces), ' ');
  }

  void newline(int level) { newline_at(level * 4); }

  // A line of a block or a broken list starts with `next`.
  void start_entry(Frame& frame, const Mark& next) {
    frame.anchor_level = line_level(frame);
    frame.anchor_indent = is_user(next.span) ? file_indent(host_.location(next.span).begin) : -1;
  }

  // Whitespace that keeps two tokens apart as tokens: words would merge,
  // an alone punct would join the next punct, `r#`, `b'`, `1.` would start
  // other tokens.
  static bool must_space(const Mark& a, const Mark& b, const TokenTree& b_tree,
                         const TokenTree* after_b) {
    if (a.is_word() && b.is_word()) return true;
    if (a.kind == Mark::Kind::Ident && (b.is_punct('#') || b.is_punct('\''))) return true;
    if (a.kind == Mark::Kind::Literal) {
      // `1.` `.` would read as `1` `..`, `1` `.` `0` as `1.0`; `1` `.` `x`
      // stays apart only while `x` follows the dot directly (see unglue_dot).
      if (b.is_punct('.')) {
        return a.ends_with_dot || b_tree.joint() || !after_b || !after_b->is_ident();
      }
      return !(b.is_punct(',') || b.is_punct(';') || b.kind == Mark::Kind::Close);
    }
    // A lifetime's quote is no operator: `<'a`, `&'a` lex as written.
    if (a.kind == Mark::Kind::Punct && b.is_punct('\'')) return false;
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
    if (a.path_colon && (b.kind == Mark::Kind::Ident || b.is_punct('<'))) return false;
    // Generic arguments, the only use of `<` and `>` in generated code.
    if (b.is_punct('<') && a.kind == Mark::Kind::Ident) return false;
    if (a.is_punct('<') && (b.kind == Mark::Kind::Ident || b.is_punct('\''))) return false;
    if (b.is_punct('>') && a_ends_operand) return false;
    if (a.is_punct('>') && b.is_open(Delimiter::Parenthesis)) return false;  // `fn f<T>(`
    // References and dereferences: `&self`, `&'a T`, `&mut x`, `*x`.
    if (a.prefix && (b.kind == Mark::Kind::Ident || b.is_punct('\''))) return false;
    return true;
  }

  void separate(const Mark& next, const TokenTree& tree, const TokenTree* following, Frame& frame) {
    const Mark& last = last_;
    bool pending_break = break_;
    bool forced_break = must_break_;
    break_ = false;
    must_break_ = false;
    if (last.kind == Mark::Kind::Start) return;
    if (last.kind == Mark::Kind::Punct && last.joint) {
      // Never split what the lexer glued; `/` `/` would open a comment.
      if (last.ch == '/' && (next.is_punct('/') || next.is_punct('*'))) out_ += ' ';
      return;
    }
    if (frame.block || frame.broken) {
      // After a block or body, unless the expression goes on (`} else`,
      // `}.await`, `} + 1`).
      bool after_block =
          frame.block && closed_brace_ &&
          !(next.kind == Mark::Kind::Punct && !next.is_punct('#') && !next.is_punct('\'')) &&
          !tree.is_ident("else") && !tree.is_ident("as") && !next.is_open(Delimiter::Parenthesis) &&
          !next.is_open(Delimiter::Bracket);
      bool opens_body = frame.block && frame.after_where && next.is_open(Delimiter::Brace);
      bool starts_where = frame.block && tree.is_ident("where");
      if (opens_body || starts_where) {
        frame.after_where = false;
        newline(line_level(frame));
        start_entry(frame, next);
        return;
      }
      bool closes_angle = !angle_breaks_.empty() && frame.block && next.is_punct('>') &&
                          angle_breaks_.back() == frame.angles;
      if (closes_angle) {
        newline(line_level(frame) - 1);
        return;
      }
      if (pending_break || forced_break || after_block) {
        newline(line_level(frame));
        start_entry(frame, next);
        return;
      }
    }
    if (forced_break) {
      newline(line_level(frame));
      return;
    }
    if (file_breaks_between(last.span, next.span)) {
      file_line_break(frame, next.span);
      return;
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

  // `1` `.` printed as `1.` reads back as one literal unless an identifier
  // follows the dot directly (`1.max`): otherwise the dot moves off.
  void unglue_dot(const Mark& next) {
    if (glued_dot_ == std::string::npos) return;
    bool still_glued = out_.size() == glued_dot_ + 1 && next.kind == Mark::Kind::Ident;
    if (!still_glued) {
      out_.insert(glued_dot_, 1, ' ');
      if (line_start_ > glued_dot_) ++line_start_;
    }
    glued_dot_ = std::string::npos;
  }

  void token(const TokenTree& tree, const Mark& mark) {
    arrow_ = tree.is_punct('>') && last_.joint && (last_.is_punct('-') || last_.is_punct('='));
    thin_arrow_ = arrow_ && last_.is_punct('-');
    if (tree.is_punct('.') && !tree.joint() && last_.kind == Mark::Kind::Literal && !out_.empty() &&
        out_.back() != ' ' && out_.back() != '\n') {
      glued_dot_ = out_.size();
    }
    tokens::append_leaf_text(tree, out_);
    last_ = mark;
    closed_brace_ = false;
    if (flat_ && out_.size() > limit_) stopped_ = true;
    // An attribute's bracket is a group; the line ends after it (see leave).
  }

  // A doc attribute made from a doc comment of the file, printed as that
  // comment when the comment reads back as the same tokens.
  bool doc_comment(Frame& frame, const TokenTree& hash) {
    if (!hash.is_punct('#') || hash.joint() || (last_.kind == Mark::Kind::Punct && last_.joint)) {
      return false;
    }
    size_t at = frame.next;
    bool inner = at < frame.size && frame.trees[at].is_punct('!');
    if (inner && frame.trees[at].joint()) return false;
    if (inner) ++at;
    if (at >= frame.size || !frame.trees[at].is_group(Delimiter::Bracket)) return false;
    const TokenStream& body = frame.trees[at].stream();
    if (body.size() != 3 || !body[0].is_ident("doc") || body[0].raw() || !body[1].is_punct('=') ||
        body[1].joint() || !body[2].is_literal() || !is_user(body[2].span())) {
      return false;
    }
    std::string_view comment = host_.text_of(body[2].span());
    if (comment.size() < 3 || comment.find_first_of("\r\n") != std::string_view::npos) {
      return false;
    }
    std::string_view contents;
    if (comment.substr(0, 3) == (inner ? "//!" : "///")) {
      if (!inner && comment.size() > 3 && comment[3] == '/') return false;  // `////` is plain
      contents = comment.substr(3);
    } else if (comment.substr(0, 3) == (inner ? "/*!" : "/**") && comment.size() >= 5 &&
               comment.substr(comment.size() - 2) == "*/") {
      if (!inner && (comment.size() == 5 || comment[3] == '*')) return false;  // `/**/`, `/***`
      contents = comment.substr(3, comment.size() - 5);
    } else {
      return false;
    }
    if (doc_literal(contents) != body[2].text()) return false;
    Mark mark = mark_of(hash, last_);
    separate(mark, hash, &frame.trees[frame.next], frame);
    unglue_dot(mark);
    out_ += comment;
    last_ = Mark{};
    last_.kind = Mark::Kind::Close;
    last_.delimiter = Delimiter::Bracket;
    last_.span = body[2].span();
    closed_brace_ = false;
    frame.next = at + 1;
    if (comment[1] == '/') {
      must_break_ = true;
    } else {
      break_ = frame.block;
    }
    return true;
  }

  // A list that does not fit its line: from `group` to where its line would
  // end (`,`, `;`, `where` or a body), when it holds no line break of the file.
  bool too_wide(const Frame& parent, size_t at) const {
    size_t end = at + 1;
    size_t last = std::min(parent.size, at + kLookAhead);
    while (end < last) {
      const TokenTree& t = parent.trees[end];
      if (t.is_punct(',') || t.is_punct(';') || t.is_ident("where") ||
          t.is_group(Delimiter::Brace)) {
        break;
      }
      ++end;
    }
    Width w = measure(parent.trees + at, parent.trees + end, kLineWidth);
    return !w.user_break && column() + w.columns + 1 > kLineWidth;
  }

  static Span first_span(const TokenStream& stream) {
    const TokenTree& first = stream[0];
    return first.is_group() ? first.span_open() : first.span();
  }

  void enter(const TokenTree& group, const Mark& mark) {
    Frame& parent = frames_.back();
    Delimiter d = group.delimiter();
    size_t at = parent.next - 1;  // the group itself
    // Braces the file opens a line after hold entries too (`match x {`).
    bool block = d == Delimiter::Brace &&
                 (is_block(group.stream()) ||
                  (!group.stream().empty() &&
                   file_breaks_between(group.span_open(), first_span(group.stream()))));
    bool attribute =
        d == Delimiter::Bracket && parent.block && at >= 1 &&
        (parent.trees[at - 1].is_punct('#') ||
         (at >= 2 && parent.trees[at - 1].is_punct('!') && parent.trees[at - 2].is_punct('#')));
    bool broken = !flat_ && !block && !attribute &&
                  (d == Delimiter::Parenthesis || d == Delimiter::Bracket) &&
                  !group.stream().empty() && too_wide(parent, at);
    out_ += tokens::open_char(d);
    last_ = mark;
    closed_brace_ = false;
    int level = line_level(parent) + (block || broken ? 1 : 0);
    if (parent.block && d == Delimiter::Brace) {
      parent.after_where = false;
      parent.after_arrow = false;
      parent.broken_angles = 0;
      angle_breaks_.clear();
    }
    Frame frame{group.stream().begin(), group.stream().size(), &group, 0, block, broken, level};
    frame.attribute = attribute;
    frame.list = block && is_list(group.stream());
    frame.anchor_indent = parent.anchor_indent;
    frame.anchor_level = parent.anchor_level;
    frames_.push_back(frame);
    if (block || broken) break_ = true;
    if (block && flat_) stopped_ = true;  // a measured line ends with the brace
    if (d == Delimiter::Brace && !block && !group.stream().empty()) {
      out_ += ' ';
      last_.kind = Mark::Kind::Start;  // no further separator
    }
  }

  void leave(const Frame& frame) {
    if (!frame.group) return;
    Delimiter d = frame.group->delimiter();
    if (d == Delimiter::None) return;
    bool empty = frame.size == 0;
    unglue_dot(Mark{});
    bool after_joint = last_.kind == Mark::Kind::Punct && last_.joint;
    if ((frame.block || frame.broken || must_break_) && !after_joint) {
      newline(frames_.empty() ? 0 : line_level(frames_.back()));
    } else if (file_breaks_between(last_.span, frame.group->span_close()) && !after_joint) {
      file_line_break(frame, frame.group->span_close());
    } else if (d == Delimiter::Brace && !empty) {
      out_ += ' ';
    }
    break_ = false;
    must_break_ = false;
    if (stopped_) return;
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
  size_t line_start_ = 0;  // where the line being printed starts in `out_`
  std::vector<Frame> frames_;
  std::vector<int> angle_breaks_;  // the depths of the return type's broken `<`
  Mark last_;
  bool break_ = false;                    // the next token starts a line
  bool must_break_ = false;               // a line comment was printed: the line ends here
  bool closed_brace_ = false;             // the last token closed a brace group
  bool arrow_ = false;                    // the last token ended `->` or `=>`
  bool thin_arrow_ = false;               // `->`
  size_t glued_dot_ = std::string::npos;  // a `.` printed right after a literal
  // Measuring: one line, no breaks, up to `limit_` columns.
  bool flat_ = false;
  size_t limit_ = 0;
  bool stopped_ = false;
  bool user_break_ = false;  // a line break of the file was met
};

}  // namespace

void layout_tokens(const TokenStream& stream, const SourceHost& host, std::string_view indent,
                   std::string& out) {
  // Text that starts with `#!` and no `[` is a shebang line, not tokens.
  if (out.empty() && stream.size() >= 2 && stream[0].is_punct('#') && stream[0].joint() &&
      stream[1].is_punct('!') && !(stream.size() > 2 && stream[2].is_group(Delimiter::Bracket))) {
    out += ' ';
  }
  Layout(host, indent, out).print(stream.begin(), stream.size());
}

}  // namespace quorel::hosts::source
