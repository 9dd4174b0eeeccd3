// Parses arbitrary text as a file. Whatever parses must print exactly the
// tokens it was read from, spans included, and its tree must match the node
// layouts. No input may raise an internal error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "hosts/source/lexer.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/layout.h"
#include "syntax/parse_all.h"
#include "syntax/printer.h"
#include "tokens/same_tokens_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorel;
  using tokens::fuzzing::finding;
  hosts::source::SourceHost host(std::string(reinterpret_cast<const char*>(data), size));
  syntax::Result<tokens::TokenStream> lexed = hosts::source::lex(host);
  if (!lexed) return 0;
  try {
    syntax::Tree tree;
    syntax::Result<syntax::Node*> file = syntax::parse_all(*lexed, tree, syntax::parse_file);
    if (!file) {
      if (file.error().message.empty()) finding("parse error without a message");
      host.location(file.error().first);  // a span of this input
      return 0;
    }
    if (!tokens::fuzzing::same_tokens(syntax::print(**file), *lexed, true)) {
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
