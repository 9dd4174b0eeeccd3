// Lexes arbitrary bytes; whatever lexes must print and lex back to the same
// trees.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/source/layout_tokens.h"
#include "hosts/source/lexer.h"
#include "hosts/source/print_tokens.h"
#include "syntax/error.h"

namespace {

using quorel::tokens::TokenStream;

// A literal's text as lexing it again gives it: the lexer reads CRLF as LF
// in one pass, so a CR left before an LF (`"\<LF><CR><CR><LF>"`, where the
// escaped line break skips the CRs) goes on the next lexing. The literal's
// value is the same.
std::string relexed_literal(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

// Kinds and texts; spacing between two puncts. `first`: the trees of the
// original text, whose literals are compared as they will lex again.
void shape(const TokenStream& stream, std::string& out, bool first) {
  for (size_t i = 0; i < stream.size(); ++i) {
    const auto& t = stream[i];
    if (t.is_group()) {
      out += '<';
      out += static_cast<char>('0' + static_cast<int>(t.delimiter()));
      shape(t.stream(), out, first);
      out += '>';
      continue;
    }
    out += static_cast<char>('a' + static_cast<int>(t.kind()));
    out += t.is_punct()              ? std::string(1, t.ch())
           : t.is_literal() && first ? relexed_literal(t.text())
                                     : std::string(t.text());
    if (t.is_punct() && t.joint() && i + 1 < stream.size() && stream[i + 1].is_punct()) out += '~';
    out += '\x1f';
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorel::hosts::source::SourceHost;
  SourceHost host(std::string(reinterpret_cast<const char*>(data), size));
  auto lexed = quorel::hosts::source::lex(host);
  if (!lexed) {
    // The error points inside the text.
    if (host.location(lexed.error().first).begin > size) __builtin_trap();
    return 0;
  }
  std::string printed = quorel::hosts::source::print_tokens(*lexed);
  SourceHost again(printed);
  auto relexed = quorel::hosts::source::lex(again);
  if (!relexed) __builtin_trap();
  std::string a, b;
  shape(*lexed, a, true);
  shape(*relexed, b, false);
  if (a != b) __builtin_trap();
  // The layout of expansions keeps the tokens too.
  std::string laid_out;
  quorel::hosts::source::layout_tokens(*lexed, host, "  ", laid_out);
  SourceHost third(laid_out);
  auto relaid = quorel::hosts::source::lex(third);
  if (!relaid) __builtin_trap();
  std::string c;
  shape(*relaid, c, false);
  if (a != c) __builtin_trap();
  return 0;
}
