// Parses arbitrary text as a file. Whatever parses must print exactly the
// tokens it was read from, spans included, and its tree must match the node
// layouts. No input may raise an internal error.
//
// `$(...)` stands for an invisible group holding `...`, as the compiler hands
// over a macro_rules fragment (`$t:ty` bound to `u8` arrives as `$(u8)`), so
// that the readers that speculate on such groups (paths, visibilities, and
// whatever they hold) are exercised and rewound as well. A group that holds
// more than its reader keeps is read through and prints without its
// delimiters, so with such groups the tokens are compared with every
// invisible group spliced into its place.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/source/lexer.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/layout_test_util.h"
#include "syntax/parse_all.h"
#include "syntax/printer.h"
#include "tokens/same_tokens_fuzz_util.h"

namespace {

using quorel::syntax::Node;
using quorel::tokens::Delimiter;
using quorel::tokens::TokenStream;
using quorel::tokens::TokenTree;

// Replaces every `$` followed by a parenthesized group with an invisible
// group of the same content. Recursion is bounded by the lexer's depth limit.
TokenStream with_invisible_groups(const TokenStream& stream) {
  std::vector<TokenTree> out;
  out.reserve(stream.size());
  bool changed = false;
  for (size_t i = 0; i < stream.size(); ++i) {
    const TokenTree& t = stream[i];
    bool marker =
        t.is_punct('$') && i + 1 < stream.size() && stream[i + 1].is_group(Delimiter::Parenthesis);
    const TokenTree& g = marker ? stream[++i] : t;
    if (!g.is_group()) {
      out.push_back(g);
      continue;
    }
    TokenStream inner = with_invisible_groups(g.stream());
    if (!marker && inner.same_storage(g.stream())) {
      out.push_back(g);
      continue;
    }
    out.push_back(TokenTree::group(marker ? Delimiter::None : g.delimiter(), std::move(inner),
                                   g.span_open(), g.span_close(), g.span()));
    changed = true;
  }
  // The input itself when it has no `$(`: the strict comparison applies.
  return changed ? TokenStream(std::move(out)) : stream;
}

// `stream` with the content of every invisible group in place of the group.
void splice_invisible_groups(const TokenStream& stream, std::vector<TokenTree>& out) {
  for (const TokenTree& t : stream) {
    if (t.is_group(Delimiter::None)) {
      splice_invisible_groups(t.stream(), out);
    } else if (t.is_group()) {
      std::vector<TokenTree> inner;
      splice_invisible_groups(t.stream(), inner);
      out.push_back(TokenTree::group(t.delimiter(), TokenStream(std::move(inner)), t.span_open(),
                                     t.span_close(), t.span()));
    } else {
      out.push_back(t);
    }
  }
}

TokenStream without_invisible_groups(const TokenStream& stream) {
  std::vector<TokenTree> out;
  splice_invisible_groups(stream, out);
  return TokenStream(std::move(out));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorel;
  using tokens::fuzzing::finding;
  hosts::source::SourceHost host(std::string(reinterpret_cast<const char*>(data), size));
  syntax::Result<tokens::TokenStream> lexed = hosts::source::lex(host);
  if (!lexed) return 0;
  tokens::TokenStream input = with_invisible_groups(*lexed);
  try {
    syntax::Tree tree;
    syntax::Result<syntax::Node*> file = syntax::parse_all(input, tree, syntax::parse_file);
    if (!file) {
      if (file.error().message.empty()) finding("parse error without a message");
      host.location(file.error().first);  // a span of this input
      return 0;
    }
    tokens::TokenStream printed = syntax::print(**file);
    bool invisible = !input.same_storage(*lexed);
    bool same = invisible ? tokens::fuzzing::same_tokens(without_invisible_groups(printed),
                                                         without_invisible_groups(input), true)
                          : tokens::fuzzing::same_tokens(printed, input, true);
    if (!same) {
      finding("printed tokens differ from the input");
    }
    if (std::optional<std::string> broken = syntax::verify(**file)) {
      finding("tree outside its layout", *broken);
    }
  } catch (const syntax::InternalError& e) {
    finding("internal error", e.message);
  }
  return 0;
}
