// Fuzz-target support: token streams compared tree for tree, and the
// report a target gives before aborting on a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/token.h"

namespace quorel::tokens::fuzzing {

// Same kinds, texts, rawness, characters, spacing, delimiters and, when
// `with_spans`, spans, at every level. Iterative: streams may nest deeply.
inline bool same_tokens(const TokenStream& a, const TokenStream& b, bool with_spans) {
  std::vector<std::pair<const TokenStream*, const TokenStream*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->size() != y->size()) return false;
    for (size_t i = 0; i < x->size(); ++i) {
      const TokenTree& s = (*x)[i];
      const TokenTree& t = (*y)[i];
      if (s.kind() != t.kind()) return false;
      if (with_spans && !(s.span() == t.span())) return false;
      switch (s.kind()) {
        case TokenKind::Ident:
          if (s.text() != t.text() || s.raw() != t.raw()) return false;
          break;
        case TokenKind::Literal:
          if (s.text() != t.text()) return false;
          break;
        case TokenKind::Punct:
          if (s.ch() != t.ch() || s.spacing() != t.spacing()) return false;
          break;
        case TokenKind::Group:
          if (s.delimiter() != t.delimiter()) return false;
          if (with_spans && !(s.span_open() == t.span_open() && s.span_close() == t.span_close())) {
            return false;
          }
          work.emplace_back(&s.stream(), &t.stream());
          break;
      }
    }
  }
  return true;
}

// Reports a finding and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void finding(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "FINDING: %.*s%s%.*s\n", static_cast<int>(what.size()), what.data(),
               detail.empty() ? "" : ": ", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace quorel::tokens::fuzzing
