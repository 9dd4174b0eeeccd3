// Encodes Rust snippets as the shim's input buffers, the seeds of the wire
// target: `wire_seeds OUT_DIR FILE...`. A leading parenthesized group of a
// file is the attribute's arguments, the rest the item (as the expand target
// reads them). Each file gives two seeds: its tokens as lexed, and a variant
// in which every literal and every identifier after a `:` sits in an
// invisible group, as macro_rules fragments reach a proc macro.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/compiler/wire_input_test_util.h"
#include "hosts/source/lexer.h"

namespace {

using quorel::hosts::compiler::WireInputWriter;
using quorel::tokens::Delimiter;
using quorel::tokens::TokenStream;
using quorel::tokens::TokenTree;

// Writes `s`; with `invisible`, every literal and every identifier after a
// `:` in an invisible group of its own, in nested groups too.
void write_stream(WireInputWriter& out, const TokenStream& s, bool invisible) {
  out.count(s.size());
  const TokenTree* previous = nullptr;
  for (const TokenTree& t : s) {
    const bool wrap =
        invisible && (t.is_literal() || (t.is_ident() && previous && previous->is_punct(':')));
    previous = &t;
    if (wrap) {
      out.group(Delimiter::None);
      out.count(1);
    }
    if (t.is_group()) {
      out.group(t.delimiter());
      write_stream(out, t.stream(), invisible);
    } else {
      out.leaf(t);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: wire_seeds OUT_DIR FILE...\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    quorel::hosts::source::SourceHost host(text.str());
    auto lexed = quorel::hosts::source::lex(host);
    if (!lexed) continue;
    TokenStream args, item = *lexed;
    if (!lexed->empty() && (*lexed)[0].is_group(Delimiter::Parenthesis)) {
      args = (*lexed)[0].stream();
      item = TokenStream(std::vector<TokenTree>(lexed->begin() + 1, lexed->end()));
    }
    for (bool invisible : {false, true}) {
      WireInputWriter out;
      write_stream(out, args, false);
      write_stream(out, item, invisible);
      const std::vector<uint8_t> bytes = out.finish();
      std::string name = std::filesystem::path(argv[i]).stem().string();
      std::ofstream(out_dir / (name + (invisible ? ".invisible" : "") + ".bin"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
  }
  return 0;
}
