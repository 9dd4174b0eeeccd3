// Lexes arbitrary bytes; whatever lexes must print and lex back to the same
// trees.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/source/lexer.h"
#include "hosts/source/print_tokens.h"
#include "syntax/error.h"

namespace {

using quorel::tokens::TokenStream;

// Kinds and texts; spacing between two puncts.
void shape(const TokenStream& stream, std::string& out) {
  for (size_t i = 0; i < stream.size(); ++i) {
    const auto& t = stream[i];
    if (t.is_group()) {
      out += '<';
      out += static_cast<char>('0' + static_cast<int>(t.delimiter()));
      shape(t.stream(), out);
      out += '>';
      continue;
    }
    out += static_cast<char>('a' + static_cast<int>(t.kind()));
    out += t.is_punct() ? std::string(1, t.ch()) : std::string(t.text());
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
  shape(*lexed, a);
  shape(*relexed, b);
  if (a != b) __builtin_trap();
  return 0;
}
