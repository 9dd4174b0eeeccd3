// A token stream written as text that shows what lexing back must keep: each
// tree's kind and text, group delimiters, and the spacing between puncts.
#pragma once

#include <string>

#include "syntax/dump.h"
#include "tokens/token.h"

namespace quorel::hosts::source {

inline void flatten(const tokens::TokenStream& stream, std::string& out) {
  for (size_t i = 0; i < stream.size(); ++i) {
    const tokens::TokenTree& t = stream[i];
    if (t.is_group()) {
      out += "<" + std::to_string(static_cast<int>(t.delimiter()));
      flatten(t.stream(), out);
      out += ">";
    } else {
      out += syntax::dump_tokens(tokens::TokenStream({t}));
      bool next_is_punct = i + 1 < stream.size() && stream[i + 1].is_punct();
      if (t.is_punct() && t.joint() && next_is_punct) out += "~";
    }
    out += ' ';
  }
}

}  // namespace quorel::hosts::source
