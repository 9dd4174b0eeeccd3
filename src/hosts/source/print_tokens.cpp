#include "hosts/source/print_tokens.h"

#include <vector>

namespace quorel::hosts::source {

namespace {

using tokens::Delimiter;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}

  // Groups are walked with an explicit stack, so depth costs no recursion.
  void print(const TokenStream& stream) {
    frames_.push_back(Frame{&stream, 0, Delimiter::None, false});
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next == frame.stream->size()) {
        leave(frame);
        frames_.pop_back();
        continue;
      }
      const TokenTree& tree = (*frame.stream)[frame.next++];
      // An invisible group leaves the spacing to its first token.
      if (!tree.is_group(Delimiter::None)) separate(tree);
      if (tree.is_group()) {
        enter(tree);
      } else {
        token(tree);
      }
    }
  }

 private:
  struct Frame {
    const TokenStream* stream;
    size_t next;
    Delimiter delimiter;
    bool visible;
  };

  // A space before each token but the first of a group or of the text, and
  // none after a joint punct, unless the two would open a comment.
  void separate(const TokenTree& next) {
    if (!need_space_) return;
    if (last_joint_ != 0 && !(last_joint_ == '/' && (next.is_punct('/') || next.is_punct('*')))) {
      return;
    }
    out_ += ' ';
  }

  void token(const TokenTree& tree) {
    last_joint_ = 0;
    tokens::append_leaf_text(tree, out_);
    if (tree.is_punct() && tree.joint()) last_joint_ = tree.ch();
    need_space_ = true;
  }

  void enter(const TokenTree& group) {
    Delimiter d = group.delimiter();
    bool visible = d != Delimiter::None;
    if (visible) {
      last_joint_ = 0;
      out_ += tokens::open_char(d);
      need_space_ = d == Delimiter::Brace && !group.stream().empty();
    }
    frames_.push_back(Frame{&group.stream(), 0, d, visible});
  }

  void leave(const Frame& frame) {
    if (!frame.visible) return;
    if (frame.delimiter == Delimiter::Brace && frame.stream->size() != 0) out_ += ' ';
    out_ += tokens::close_char(frame.delimiter);
    last_joint_ = 0;
    need_space_ = true;
  }

  std::string& out_;
  std::vector<Frame> frames_;
  bool need_space_ = false;
  char last_joint_ = 0;
};

}  // namespace

void print_tokens(const TokenStream& stream, std::string& out) {
  // Text that starts with `#!` and no `[` is a shebang line, not tokens.
  if (out.empty() && stream.size() >= 2 && stream[0].is_punct('#') && stream[0].joint() &&
      stream[1].is_punct('!') && !(stream.size() > 2 && stream[2].is_group(Delimiter::Bracket))) {
    out += ' ';
  }
  Printer(out).print(stream);
}

std::string print_tokens(const TokenStream& stream) {
  std::string out;
  print_tokens(stream, out);
  return out;
}

}  // namespace quorel::hosts::source
