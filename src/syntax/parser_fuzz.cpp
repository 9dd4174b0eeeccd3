// Parses arbitrary text as a file. Whatever parses must print exactly the
// tokens it was read from, spans included, but where the printer's rules
// change a list even when the rewriting left it alone: lifetime parameters
// print first (rustc refuses them anywhere else), and a where clause without
// predicates prints nothing (an empty one means nothing). No input may raise
// an internal error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/source/lexer.h"
#include "syntax/error.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"
#include "syntax/printer.h"
#include "tokens/same_tokens_fuzz_util.h"

namespace {

using quorel::syntax::Node;
using quorel::syntax::NodeKind;

// A generic parameter list with a lifetime after a type or const parameter,
// or a where clause without predicates.
bool printer_changes(const Node& root) {
  std::vector<const Node*> work{&root};
  while (!work.empty()) {
    const Node* node = work.back();
    work.pop_back();
    bool seen_other = false, has_node = false;
    for (const quorel::syntax::Element& e : node->children) {
      if (!e.node) continue;
      has_node = true;
      work.push_back(e.node);
      if (!node->is(NodeKind::GenericParams)) continue;
      if (e.node->is(NodeKind::LifetimeParam) && seen_other) return true;
      seen_other |= e.node->is(NodeKind::TypeParam) || e.node->is(NodeKind::ConstParam);
    }
    if (node->is(NodeKind::WhereClause) && !has_node) return true;
  }
  return false;
}

}  // namespace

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
    if (!tokens::fuzzing::same_tokens(syntax::print(**file), *lexed, true) &&
        !printer_changes(**file)) {
      finding("printed tokens differ from the input");
    }
  } catch (const syntax::InternalError& e) {
    finding("internal error", e.message);
  }
  return 0;
}
