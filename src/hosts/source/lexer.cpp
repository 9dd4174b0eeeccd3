/*
 * Turns Rust source text held by a SourceHost into a tree of tokens, registering the position of
 * each token with the host as it goes. One cursor moves forward through the text: a loop
 * alternately skips trivia and reads one token, and each token is appended to the innermost open
 * group on a stack. An opening delimiter pushes a frame, and its match folds that frame into a
 * group in the frame below. Doc comments become attribute tokens, while other comments vanish. The
 * first problem is stored as an error and stops the loop, so the caller gets either the whole tree
 * or one error.
 */
#include "hosts/source/lexer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/compiler/wire.h"
#include "hosts/source/doc_comment.h"
#include "hosts/source/escapes.h"
#include "hosts/source/unicode.h"
#include "tokens/token_text.h"

namespace quorel::hosts::source {

namespace {

using tokens::Delimiter;
using tokens::is_punct_char;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

// Keeps every offset and table index well inside 32 bits.
constexpr size_t kMaxSourceSize = size_t{1} << 30;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Names that `r#` cannot make an identifier or lifetime of.
bool can_be_raw(std::string_view name) {
  return name != "_" && name != "crate" && name != "self" && name != "Self" && name != "super";
}

// Line and column of offsets, asked for mostly in increasing order.
class LineCounter {
 public:
  LineCounter(std::string_view text, size_t start) : text_(text), start_(start), at_(start) {}

  // Remembers the last offset, so a run of increasing offsets costs one pass over the text. An
  // offset behind it restarts from start_, which gives the right answer but rescans.
  void seek(size_t offset, uint32_t& line, uint32_t& column) {
    if (offset < at_) {
      at_ = start_;
      line_ = 1;
      column_ = 1;
    }
    for (; at_ < offset && at_ < text_.size(); ++at_) {
      auto b = static_cast<unsigned char>(text_[at_]);
      if (b == '\n') {
        ++line_;
        // Continuation bytes have the form 10xxxxxx and are not counted, so columns are
        // characters, not bytes. In "é=1" the "é" takes two bytes: "=" is at offset 2 but in
        // column 2.
        column_ = 1;
      } else if ((b & 0xC0) != 0x80) {
        ++column_;
      }
    }
    line = line_;
    column = column_;
  }

 private:
  std::string_view text_;
  size_t start_;
  size_t at_;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
};

// The two Doc styles end up as tokens; Line and Block are dropped like whitespace.
enum class CommentStyle { None, Line, Block, LineDoc, BlockDoc };

// inner matters only for the doc styles: true for the "!" forms, which document the enclosing
// item, false for the forms that document the next one.
struct Comment {
  CommentStyle style = CommentStyle::None;
  bool inner = false;
};

class Lexer {
 public:
  explicit Lexer(SourceHost& host) : host_(host), text_(host.text()), lines_(text_, 0) {}

  syntax::Result<TokenStream> run() {
    // This must come first: location() narrows offsets to 32 bits without checking them.
    if (text_.size() > kMaxSourceSize) {
      return syntax::Error::at("source text is larger than 1 GiB", span(0, 0));
    }
    // The scanning below decodes characters at any token start, so the encoding is checked once
    // here. The error covers the single bad byte, since no whole character can be decoded there.
    if (size_t bad = invalid_utf8_at(text_); bad != std::string_view::npos) {
      return syntax::Error::at("source text is not valid UTF-8", span(bad, bad + 1));
    }
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
      pos_ = 3;
      lines_ = LineCounter(text_, 3);
    }
    skip_shebang();
    // The bottom frame collects the top-level trees. It has no delimiter and is never popped, so a
    // stack size of 1 means that no group is open.
    stack_.push_back(Frame{});
    // Either call returns false only after fail() has set error_; otherwise the loop ends at the
    // end of the text.
    while (skip_trivia() && pos_ < text_.size() && next_token()) {
    }
    // Tested before the stack, because an error inside a group also leaves frames open and would
    // otherwise be reported as an unclosed delimiter.
    if (error_) return std::move(*error_);
    if (stack_.size() > 1) {
      // With several groups open, the innermost one is named: for "( [" that is the "[".
      const Frame& open = stack_.back();
      return syntax::Error::at(std::string("unclosed delimiter: `") + open.open_char + "`",
                               open.open);
    }
    return TokenStream(std::move(stack_.front().trees));
  }

 private:
  // An open group: its trees so far, the closing character it waits for, and where it was opened,
  // kept both as a span for the tokens and as a location for messages and the span of the whole
  // group.
  struct Frame {
    Delimiter delimiter = Delimiter::None;
    char open_char = 0;
    char close_char = 0;
    Span open;
    Location open_location;
    std::vector<TokenTree> trees;
  };

  // ---- cursor -------------------------------------------------------------

  bool at_end(size_t offset) const { return offset >= text_.size(); }
  // Gives NUL past the end, so the callers can look a few bytes ahead and compare with a visible
  // character without a bounds check. Even npos as an offset is answered this way.
  char byte(size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }
  // The character at `offset`; 0 at the end (test at_end for a real NUL).
  char32_t char_at(size_t offset) const { return decode_utf8(text_, offset).ch; }
  size_t after(size_t offset) const { return offset + decode_utf8(text_, offset).length; }

  size_t line_end(size_t offset) const {
    size_t end = text_.find('\n', offset);
    return end == std::string_view::npos ? text_.size() : end;
  }

  size_t eat_ident_continue(size_t offset) const {
    while (!at_end(offset) && is_ident_continue(char_at(offset))) offset = after(offset);
    return offset;
  }

  // A literal suffix is an identifier directly after the literal.
  size_t eat_suffix(size_t offset) const {
    // Without a suffix the offset comes back unchanged, so callers see an empty suffix rather than
    // a special value.
    if (at_end(offset) || !is_ident_start(char_at(offset))) return offset;
    return eat_ident_continue(after(offset));
  }

  // ---- output -------------------------------------------------------------

  Location location(size_t begin, size_t end) {
    Location at{static_cast<uint32_t>(begin), static_cast<uint32_t>(end), 1, 1};
    lines_.seek(begin, at.line, at.column);
    return at;
  }

  // Each call adds an entry to the host's table, so a token that needs the same position twice
  // should reuse the span, as push_lifetime does.
  Span span(size_t begin, size_t end) { return host_.add_input(location(begin, end)); }

  // Records the error at the one character at offset, or at an empty range at the end of the text.
  // It always returns false, so that token methods can stop with "return fail(...)"; calling it
  // and carrying on would let the loop run past the error.
  bool fail(std::string message, size_t offset) {
    size_t end = at_end(offset) ? offset : after(offset);
    error_ = syntax::Error::at(std::move(message), span(offset, end));
    return false;
  }

  void push(TokenTree tree) { stack_.back().trees.push_back(std::move(tree)); }

  // A quoted literal from `begin`, its closing quote (and hashes) ending
  // at `close_end`, perhaps with a suffix.
  bool push_quoted(size_t begin, size_t close_end) {
    size_t end = eat_suffix(close_end);
    // Only a lone underscore is refused here; a longer suffix that starts with one stays part of
    // the literal.
    if (text_.substr(close_end, end - close_end) == "_") {
      return fail("underscore literal suffix is not allowed", close_end);
    }
    push_literal(begin, end);
    return true;
  }

  void push_literal(size_t begin, size_t end) {
    std::string_view text = text_.substr(begin, end - begin);
    // rustc reads CRLF line breaks as LF, inside literals too.
    if (text.find("\r\n") != std::string_view::npos) {
      // The changed text is a local string, so the host has to keep it for the view to stay valid.
      // A CR without LF after it is copied as it is, and the span still covers the original bytes,
      // CRs included.
      std::string normalized;
      normalized.reserve(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) normalized += text[i];
      }
      text = host_.keep(std::move(normalized));
    }
    push(TokenTree::literal(text, span(begin, end)));
    pos_ = end;
  }

  // ---- trivia -------------------------------------------------------------

  // What kind of comment starts at `offset`, if any.
  Comment comment_at(size_t offset) const {
    // Lookahead past the end reads as NUL, so a slash at the very end is no comment.
    if (byte(offset) != '/') return {};
    char second = byte(offset + 1);
    char third = byte(offset + 2);
    if (second == '/') {
      // Exactly three slashes make a doc comment; a fourth turns it back into a plain one, as in a
      // divider line of slashes.
      if (third == '/' && byte(offset + 3) != '/') return {CommentStyle::LineDoc, false};
      if (third == '!') return {CommentStyle::LineDoc, true};
      return {CommentStyle::Line, false};
    }
    if (second == '*') {
      char fourth = byte(offset + 3);
      // The fourth character rules out a row of stars and the empty block comment, whose second
      // star already belongs to its end.
      if (third == '*' && fourth != '*' && fourth != '/') return {CommentStyle::BlockDoc, false};
      if (third == '!') return {CommentStyle::BlockDoc, true};
      return {CommentStyle::Block, false};
    }
    return {};
  }

  // The end of the (nested) block comment starting at `offset`, or npos.
  size_t block_comment_end(size_t offset) const {
    // Depth counts the openings not closed yet. Scanning starts behind the first slash and star,
    // so that star cannot also serve as half of a closing pair. With one comment nested in
    // another, depth goes 1, 2, 1, 0, and only the last closing pair ends the scan.
    size_t depth = 1;
    size_t i = offset + 2;
    while (i < text_.size()) {
      if (text_[i] == '/' && byte(i + 1) == '*') {
        ++depth;
        i += 2;
      } else if (text_[i] == '*' && byte(i + 1) == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return std::string_view::npos;
  }

  // A first line `#!...` is a shebang unless it is the start of an inner
  // attribute, `#![`, possibly with whitespace and comments inside.
  void skip_shebang() {
    if (text_.substr(pos_, 2) != "#!") return;
    size_t at = pos_ + 2;
    while (!at_end(at)) {
      if (is_whitespace(char_at(at))) {
        at = after(at);
        continue;
      }
      Comment comment = comment_at(at);
      if (comment.style == CommentStyle::Line) {
        at = line_end(at);
      } else if (comment.style == CommentStyle::Block) {
        at = block_comment_end(at);
        // An unterminated comment leaves npos in at, which byte() reads as NUL, so the line below
        // takes the first line as a shebang.
        if (at == std::string_view::npos) break;
      } else {
        break;
      }
    }
    // Only the text up to the line break is dropped; the break itself is left for skip_trivia, so
    // line numbers stay right.
    if (byte(at) != '[' || at_end(at)) pos_ = line_end(pos_);
  }

  // Skips whitespace and comments, turning doc comments into attributes.
  bool skip_trivia() {
    // Returns true with pos_ at a token or at the end of the text. Doc attributes go straight into
    // the innermost open frame, and so land before the token they precede.
    while (!at_end(pos_)) {
      char32_t c = char_at(pos_);
      if (is_whitespace(c)) {
        pos_ = after(pos_);
        continue;
      }
      Comment comment = comment_at(pos_);
      switch (comment.style) {
        case CommentStyle::None:
          return true;
        case CommentStyle::Line:
          pos_ = line_end(pos_);
          break;
        case CommentStyle::LineDoc: {
          size_t end = line_end(pos_);
          // The CR of a CRLF line end belongs to neither the doc text nor the span. It is stripped
          // before the loop below, which refuses any CR that is left.
          if (end > pos_ + 3 && text_[end - 1] == '\r') --end;
          for (size_t i = pos_ + 3; i < end; ++i) {
            if (text_[i] == '\r') return fail("bare CR not allowed in doc-comment", i);
          }
          push_doc_attribute(text_.substr(pos_ + 3, end - pos_ - 3), comment.inner, span(pos_, end),
                             host_, stack_.back().trees);
          pos_ = end;
          break;
        }
        case CommentStyle::Block:
        case CommentStyle::BlockDoc: {
          bool doc = comment.style == CommentStyle::BlockDoc;
          size_t end = block_comment_end(pos_);
          if (end == std::string_view::npos) {
            return fail(doc ? "unterminated block doc-comment" : "unterminated block comment",
                        pos_);
          }
          if (doc) {
            // The bounds leave out the three opening and two closing characters. Reading one byte
            // past i stays inside the comment, because the closing pair follows. Unlike in a line
            // doc comment, CRLF is allowed here.
            for (size_t i = pos_ + 3; i < end - 2; ++i) {
              if (text_[i] == '\r' && text_[i + 1] != '\n') {
                return fail("bare CR not allowed in block doc-comment", i);
              }
            }
            push_doc_attribute(text_.substr(pos_ + 3, end - 2 - (pos_ + 3)), comment.inner,
                               span(pos_, end), host_, stack_.back().trees);
          }
          pos_ = end;
          break;
        }
      }
    }
    return true;
  }

  // ---- tokens -------------------------------------------------------------

  bool next_token() {
    // The caller guarantees that pos_ is before the end and not at trivia. A successful token
    // method moves pos_ past what it read; a failing one leaves it alone.
    const size_t begin = pos_;
    const char32_t c = char_at(begin);
    const char second = byte(begin + 1);
    const char third = byte(begin + 2);
    switch (c) {
      case 'r':
        // The raw identifier is tried first: in r#type an identifier starts after the hash, while
        // in r#"a"# a quote does, which leads to the raw string.
        if (second == '#' && is_ident_start(char_at(begin + 2))) return raw_ident(begin);
        if (second == '#' || second == '"') return raw_quoted(begin, begin, QuotedKind::RawStr);
        break;
      case 'b':
        if (second == '\'') return single_quoted(begin, begin + 1, QuotedKind::Byte);
        if (second == '"') return double_quoted(begin, begin + 1, QuotedKind::ByteStr);
        if (second == 'r' && (third == '"' || third == '#')) {
          return raw_quoted(begin, begin + 1, QuotedKind::RawByteStr);
        }
        // A b, c or r that opens no literal is an ordinary identifier character, so it falls
        // through to ident() below, which also refuses a prefix such as b#.
        break;
      case 'c':
        if (second == '"') return double_quoted(begin, begin + 1, QuotedKind::CStr);
        if (second == 'r' && (third == '"' || third == '#')) {
          return raw_quoted(begin, begin + 1, QuotedKind::RawCStr);
        }
        break;
      case '\'':
        return lifetime_or_char(begin);
      case '"':
        return double_quoted(begin, begin, QuotedKind::Str);
      case '(':
        return open(begin, Delimiter::Parenthesis, '(', ')');
      case '[':
        return open(begin, Delimiter::Bracket, '[', ']');
      case '{':
        return open(begin, Delimiter::Brace, '{', '}');
      case ')':
      case ']':
      case '}':
        return close(begin, static_cast<char>(c));
      default:
        break;
    }
    if (is_ident_start(c)) return ident(begin);
    if (c >= '0' && c <= '9') return number(begin);
    if (c < 0x80 && is_punct_char(static_cast<char>(c))) return punct(begin);
    return fail("unknown start of token: " + shown_char(c), begin);
  }

  bool ident(size_t begin) {
    size_t end = eat_ident_continue(after(begin));
    std::string_view name = text_.substr(begin, end - begin);
    // Edition 2021 reserves every other prefix of a literal or of `#`.
    char next = byte(end);
    if (next == '#' || next == '"' || next == '\'') {
      return fail("prefix `" + std::string(name) + "` is unknown", begin);
    }
    push(TokenTree::ident(name, span(begin, end)));
    pos_ = end;
    return true;
  }

  bool raw_ident(size_t begin) {
    size_t name_begin = begin + 2;
    size_t end = eat_ident_continue(after(name_begin));
    std::string_view name = text_.substr(name_begin, end - name_begin);
    if (!can_be_raw(name)) {
      return fail("`" + std::string(name) + "` cannot be a raw identifier", begin);
    }
    // The name is passed without its r# and the raw flag records it, while the span covers both.
    push(TokenTree::ident(name, span(begin, end), true));
    pos_ = end;
    return true;
  }

  // `'` and the name, both at the span of the whole lifetime.
  void push_lifetime(size_t begin, size_t name_begin, size_t end, bool raw) {
    Span whole = span(begin, end);
    // Joint keeps the quote attached to the name, so a printer does not put a space between them.
    push(TokenTree::punct('\'', Spacing::Joint, whole));
    push(TokenTree::ident(text_.substr(name_begin, end - name_begin), whole, raw));
    pos_ = end;
  }

  bool lifetime_or_char(size_t begin) {
    size_t first_at = begin + 1;
    // A lone quote at the end goes to single_quoted only to get its "unterminated" error.
    if (at_end(first_at)) return single_quoted(begin, begin, QuotedKind::Char);
    char32_t first = char_at(first_at);
    size_t second_at = after(first_at);
    bool second_is_quote = byte(second_at) == '\'';
    bool starts_with_digit = first >= '0' && first <= '9';
    // A quote two characters on settles it: 'a' is a character, 'a without it a lifetime.
    // Something that cannot start a name, such as a backslash, can only be a character literal.
    if (second_is_quote || !(is_ident_start(first) || starts_with_digit)) {
      return single_quoted(begin, begin, QuotedKind::Char);
    }
    if (first == 'r' && byte(second_at) == '#' && is_ident_start(char_at(second_at + 1))) {
      size_t name_begin = second_at + 1;
      size_t end = eat_ident_continue(after(name_begin));
      std::string_view name = text_.substr(name_begin, end - name_begin);
      if (!can_be_raw(name)) {
        return fail("`" + std::string(name) + "` cannot be a raw lifetime", begin);
      }
      push_lifetime(begin, name_begin, end, true);
      return true;
    }
    // For 'abc the name is read up to the first character that cannot continue it, and what
    // follows decides between lifetime and literal.
    size_t end = eat_ident_continue(second_at);
    // `'ab'`: a character literal of more than one character, refused below.
    if (byte(end) == '\'') return single_quoted(begin, begin, QuotedKind::Char);
    if (starts_with_digit) return fail("lifetimes cannot start with a number", begin);
    push_lifetime(begin, first_at, end, false);
    return true;
  }

  // The closing quote of a character or byte literal whose body starts at
  // `at`, or npos. Like rustc, gives up at a line break or a `/`.
  size_t single_quote_end(size_t at) const {
    // The common case of one unescaped character is handled first. It is also what lets '/'
    // through, as the loop below gives up at a slash.
    if (!at_end(at) && byte(at) != '\\') {
      size_t next = after(at);
      if (byte(next) == '\'' && !at_end(next)) return next;
    }
    while (!at_end(at)) {
      char b = byte(at);
      if (b == '\'') return at;
      if (b == '/') break;
      if (b == '\n' && byte(at + 1) != '\'') break;
      if (b == '\\') {
        // Steps over the backslash, and the line after the block over the escaped character, so
        // the quote in '\'' does not end the literal.
        ++at;
        if (at_end(at)) break;
      }
      at = after(at);
    }
    return std::string_view::npos;
  }

  bool check_literal(size_t begin, size_t body_begin, size_t body_end, QuotedKind kind) {
    // body_begin is passed along so that a problem's offset counts from the start of the file and
    // can go to fail() as it is.
    auto problem =
        check_quoted(text_.substr(body_begin, body_end - body_begin), body_begin, begin, kind);
    if (problem) return fail(std::move(problem->message), problem->offset);
    return true;
  }

  // begin is where the token starts and quote where its opening quote is; they differ by the
  // prefix, as in b'x'.
  bool single_quoted(size_t begin, size_t quote, QuotedKind kind) {
    size_t body_begin = quote + 1;
    size_t close = single_quote_end(body_begin);
    if (close == std::string_view::npos) {
      return fail(kind == QuotedKind::Byte ? "unterminated byte constant"
                                           : "unterminated character literal",
                  begin);
    }
    if (!check_literal(begin, body_begin, close, kind)) return false;
    return push_quoted(begin, close + 1);
  }

  bool double_quoted(size_t begin, size_t quote, QuotedKind kind) {
    size_t at = quote + 1;
    while (true) {
      at = text_.find_first_of("\"\\", at);
      // A backslash with nothing after it cannot be followed by a closing quote, so it counts as
      // unterminated, and the skip below always has a character to step over.
      if (at == std::string_view::npos || at_end(at + (text_[at] == '\\' ? 1 : 0))) {
        const char* what = kind == QuotedKind::ByteStr ? "unterminated double quote byte string"
                           : kind == QuotedKind::CStr  ? "unterminated C string"
                                                       : "unterminated double quote string";
        return fail(what, begin);
      }
      if (text_[at] == '"') break;
      // Skips the backslash and the whole character after it, so an escaped quote does not end the
      // string.
      at = after(at + 1);
    }
    if (!check_literal(begin, quote + 1, at, kind)) return false;
    return push_quoted(begin, at + 1);
  }

  // `r` is at `r_at`; hashes and the opening quote follow.
  bool raw_quoted(size_t begin, size_t r_at, QuotedKind kind) {
    size_t at = r_at + 1;
    size_t hashes = 0;
    while (byte(at) == '#') ++hashes, ++at;
    if (at_end(at)) return fail("unterminated raw string", begin);
    if (byte(at) != '"') {
      return fail("found invalid character; only `#` is allowed in raw string delimitation: " +
                      shown_char(char_at(at)),
                  begin);
    }
    if (hashes > 255) {
      return fail("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols",
                  begin);
    }
    size_t body_begin = at + 1;
    size_t close = body_begin;
    while (true) {
      close = text_.find('"', close);
      if (close == std::string_view::npos) return fail("unterminated raw string", begin);
      // A quote closes only if as many hashes follow as opened. In r##"a"#b"## the quote after a
      // has one hash, so the search goes on to the quote after b, which has two. Extra hashes are
      // left for the next token.
      size_t run = 0;
      while (run < hashes && byte(close + 1 + run) == '#') ++run;
      if (run == hashes) break;
      ++close;
    }
    if (!check_literal(begin, body_begin, close, kind)) return false;
    return push_quoted(begin, close + 1 + hashes);
  }

  // Underscores are consumed but do not count as digits: after 0x_ any is false, and number()
  // reports that there are no valid digits.
  static size_t eat_digits(std::string_view text, size_t at, bool hex, bool& any) {
    any = false;
    for (; at < text.size(); ++at) {
      char c = text[at];
      if (c == '_') continue;
      if (!(hex ? is_hex_digit(c) : is_digit(c))) break;
      any = true;
    }
    return at;
  }

  bool number(size_t begin) {
    size_t at = begin + 1;
    int base = 10;
    bool empty_int = false;
    bool any = false;
    bool is_float = false;
    bool empty_exponent = false;
    bool only_zero = false;
    if (byte(begin) == '0') {
      char b = byte(at);
      if (b == 'b' || b == 'o' || b == 'x') {
        base = b == 'b' ? 2 : b == 'o' ? 8 : 16;
        // Binary and octal take all decimal digits here, so that 0b12 is one token with a bad
        // digit, reported below, and not 0b1 followed by 2.
        at = eat_digits(text_, at + 1, base == 16, any);
        empty_int = !any;
      } else if (is_digit(b) || b == '_') {
        at = eat_digits(text_, at, false, any);
      } else if (b != '.' && b != 'e' && b != 'E') {
        // A zero followed by anything else, as in 0u8 or a plain 0, has no fraction or exponent to
        // look for.
        only_zero = true;
      }
    } else {
      at = eat_digits(text_, at, false, any);
    }
    auto eat_exponent = [&] {
      ++at;
      if (byte(at) == '+' || byte(at) == '-') ++at;
      at = eat_digits(text_, at, false, any);
      empty_exponent = !any;
    };
    if (!empty_int && !only_zero) {
      char b = byte(at);
      // `1.` is a float unless a field, method or range follows: `1.foo`, `1..2`.
      if (b == '.' && byte(at + 1) != '.' && !is_ident_start(char_at(at + 1))) {
        is_float = true;
        ++at;
        if (is_digit(byte(at))) {
          at = eat_digits(text_, at, false, any);
          if (byte(at) == 'e' || byte(at) == 'E') eat_exponent();
        }
      } else if (b == 'e' || b == 'E') {
        is_float = true;
        eat_exponent();
      }
    }
    // Marks the end before the suffix, so that the digit check below does not look at the letters
    // of 0b1u8.
    size_t digits_end = at;
    size_t end = eat_suffix(at);
    if (empty_int) return fail("no valid digits found for number", begin);
    if (is_float) {
      if (empty_exponent) return fail("expected at least one digit in exponent", begin);
      // Reached by 0x1.0 and 0b1e3. In 0x1e3 the e is a hex digit, so that is an integer.
      if (base != 10) {
        const char* name = base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
        return fail(std::string(name) + " float literal is not supported", begin);
      }
    } else if (base == 2 || base == 8) {
      for (size_t i = begin + 2; i < digits_end; ++i) {
        char c = text_[i];
        if (c != '_' && c - '0' >= base) {
          return fail("invalid digit for a base " + std::to_string(base) + " literal", i);
        }
      }
    }
    push_literal(begin, end);
    return true;
  }

  bool punct(size_t begin) {
    size_t next = begin + 1;
    char c = byte(next);
    // Joint means that another punct follows directly: "+=" gives a joint "+" and an alone "=". A
    // slash that opens a comment does not count, as it yields no punct.
    bool joint = !at_end(next) && is_punct_char(c) &&
                 !(c == '/' && (byte(next + 1) == '/' || byte(next + 1) == '*'));
    push(
        TokenTree::punct(text_[begin], joint ? Spacing::Joint : Spacing::Alone, span(begin, next)));
    pos_ = next;
    return true;
  }

  bool open(size_t begin, Delimiter delimiter, char open_char, char close_char) {
    // The stack includes the bottom frame, so its size is one more than the number of open groups,
    // and exactly kMaxGroupDepth of them may be open at once.
    if (stack_.size() > static_cast<size_t>(compiler::kMaxGroupDepth)) {
      return fail("delimiters nested more than " + std::to_string(compiler::kMaxGroupDepth) +
                      " levels deep",
                  begin);
    }
    Frame frame;
    frame.delimiter = delimiter;
    frame.open_char = open_char;
    frame.close_char = close_char;
    frame.open_location = location(begin, begin + 1);
    frame.open = host_.add_input(frame.open_location);
    stack_.push_back(std::move(frame));
    pos_ = begin + 1;
    return true;
  }

  bool close(size_t begin, char close_char) {
    if (stack_.size() == 1) {
      return fail(std::string("unexpected closing delimiter: `") + close_char + "`", begin);
    }
    Frame& frame = stack_.back();
    if (frame.close_char != close_char) {
      return fail(std::string("mismatched closing delimiter: `") + close_char + "`, expected `" +
                      frame.close_char + "` for the `" + frame.open_char + "` at " +
                      std::to_string(frame.open_location.line) + ":" +
                      std::to_string(frame.open_location.column),
                  begin);
    }
    Span close = span(begin, begin + 1);
    // Starts from the stored opening location, so the line counter need not go back. Only the end
    // changes, and the span covers the group with both delimiters.
    Location whole = frame.open_location;
    whole.end = static_cast<uint32_t>(begin + 1);
    TokenTree group = TokenTree::group(frame.delimiter, TokenStream(std::move(frame.trees)),
                                       frame.open, close, host_.add_input(whole));
    // The group took over the frame's trees above, so the frame can go. It has to be popped before
    // the push, which appends to whichever frame is on top, now the parent.
    stack_.pop_back();
    push(std::move(group));
    pos_ = begin + 1;
    return true;
  }

  SourceHost& host_;
  // Declared before lines_, which the constructor builds from it; members are initialized in
  // declaration order.
  std::string_view text_;
  LineCounter lines_;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::optional<syntax::Error> error_;
};

}  // namespace

// The spans in the result refer to locations added to this host, so they are to be looked up in
// the same host.
syntax::Result<TokenStream> lex(SourceHost& host) {
  return Lexer(host).run();
}

}  // namespace quorel::hosts::source
