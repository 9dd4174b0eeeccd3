// Runs the whole expansion on arbitrary text, two ways:
//   - directly: a leading parenthesized group is the attribute's arguments
//     (`(?Send) trait T { ... }`), the rest is the item;
//   - as quorel-expand does: every `#[quorel...]` item of the text.
// No input may raise an internal error. Every expansion (a rewritten item or
// a compile error) must parse back as items, printed as text and lexed again
// when the lexer's depth limit allows, else from the tokens themselves.
#include <cstddef>
#include <cstdint>
#include <string>

#include "builder/parse_back.h"
#include "expand/tree_check_test_util.h"
#include "hosts/compiler/wire_writer_check_test_util.h"
#include "hosts/source/expand_source.h"
#include "hosts/source/lexer.h"
#include "hosts/source/print_tokens.h"
#include "lib/quorel.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"
#include "tokens/same_tokens_fuzz_util.h"

namespace {

using namespace quorel;
using hosts::source::SourceHost;
using tokens::TokenStream;
using tokens::fuzzing::finding;

// Reads `stream` as a file; generated code may nest deeper than input.
bool parses_as_items(const TokenStream& stream) {
  syntax::Tree tree;
  return syntax::parse_all(stream, tree, syntax::parse_file, builder::kGeneratedStackBudget).ok();
}

void check_output(const Expansion& expansion) {
  if (expansion.error && expansion.error->message.empty()) finding("error without a message");
  SourceHost again(hosts::source::print_tokens(expansion.tokens));
  syntax::Result<TokenStream> relexed = hosts::source::lex(again);
  if (relexed) {
    if (!parses_as_items(*relexed)) finding("printed expansion does not parse", again.text());
  } else if (relexed.error().message.find("nested") == std::string::npos) {
    finding("printed expansion does not lex", relexed.error().message);
  }
  if (!parses_as_items(expansion.tokens)) {
    finding("expansion does not parse", hosts::source::print_tokens(expansion.tokens));
  }
}

void expand_directly(const uint8_t* data, size_t size) {
  SourceHost host(std::string(reinterpret_cast<const char*>(data), size));
  syntax::Result<TokenStream> lexed = hosts::source::lex(host);
  if (!lexed) return;
  TokenStream args, item = *lexed;
  if (!lexed->empty() && (*lexed)[0].is_group(tokens::Delimiter::Parenthesis)) {
    args = (*lexed)[0].stream();
    std::vector<tokens::TokenTree> rest(lexed->begin() + 1, lexed->end());
    item = TokenStream(std::move(rest));
  }
  Expansion expansion = expand_attribute(args, item, host);
  if (expansion.error) host.location(expansion.error->first);  // a span of this input
  check_output(expansion);
  if (std::optional<std::string> broken = expand::testing::tree_outside_layout(args, item, host)) {
    finding("tree outside its layout", *broken);
  }
  // The compiler host writes its answer directly; it must be the same bytes.
  if (std::optional<std::string> differs = hosts::compiler::wire_writer_disagrees(args, item)) {
    finding("wire writer and encoder disagree", *differs);
  }
}

void expand_invocations(const uint8_t* data, size_t size) {
  SourceHost host(std::string(reinterpret_cast<const char*>(data), size));
  syntax::Result<hosts::source::SourceExpansion> expanded = hosts::source::expand_source(
      host, [](const TokenStream& args, const TokenStream& item, tokens::Host& h) {
        Expansion expansion = expand_attribute(args, item, h);
        check_output(expansion);
        return expansion;
      });
  if (expanded && expanded->items.size() != expanded->errors.size()) {
    // Some item expanded: the rewritten text lexes again.
    SourceHost again(expanded->text);
    syntax::Result<TokenStream> relexed = hosts::source::lex(again);
    if (!relexed && relexed.error().message.find("nested") == std::string::npos) {
      finding("expanded file does not lex", relexed.error().message);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    expand_directly(data, size);
    expand_invocations(data, size);
  } catch (const syntax::InternalError& e) {
    finding("internal error", e.message);
  }
  return 0;
}
