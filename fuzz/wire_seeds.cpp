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

#include "hosts/compiler/wire.h"
#include "hosts/source/lexer.h"

namespace {

using quorel::tokens::Delimiter;
using quorel::tokens::TokenStream;
using quorel::tokens::TokenTree;

class Encoder {
 public:
  void stream(const TokenStream& s, bool invisible) {
    u32(static_cast<uint32_t>(s.size()));
    const TokenTree* previous = nullptr;
    for (const TokenTree& t : s) {
      bool wrap =
          invisible && (t.is_literal() || (t.is_ident() && previous && previous->is_punct(':')));
      previous = &t;
      if (wrap) {
        group_header(3);
        u32(1);
      }
      tree(t, invisible);
    }
  }

  std::string finish() {
    std::string out;
    put(out, quorel::hosts::compiler::kWireMagic);
    put(out, spans_);
    return out + body_;
  }

 private:
  void tree(const TokenTree& t, bool invisible) {
    switch (t.kind()) {
      case quorel::tokens::TokenKind::Ident:
        u8(0);
        span();
        u8(t.raw());
        text(t.text());
        break;
      case quorel::tokens::TokenKind::Punct:
        u8(1);
        span();
        u8(static_cast<uint8_t>(t.ch()));
        u8(t.joint());
        break;
      case quorel::tokens::TokenKind::Literal:
        u8(2);
        span();
        text(t.text());
        break;
      case quorel::tokens::TokenKind::Group:
        group_header(static_cast<uint8_t>(t.delimiter()));
        stream(t.stream(), invisible);
        break;
    }
  }

  void group_header(uint8_t delimiter) {
    u8(3);
    u8(delimiter);
    span();
    span();
    span();
  }

  static void put(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  }
  void u8(uint8_t v) { body_.push_back(static_cast<char>(v)); }
  void u32(uint32_t v) { put(body_, v); }
  void span() { u32(spans_++); }
  void text(std::string_view t) {
    u32(static_cast<uint32_t>(t.size()));
    body_ += t;
  }

  std::string body_;
  uint32_t spans_ = 0;
};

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
      Encoder e;
      e.stream(args, false);
      e.stream(item, invisible);
      std::string name = std::filesystem::path(argv[i]).stem().string();
      std::ofstream(out_dir / (name + (invisible ? ".invisible" : "") + ".bin"), std::ios::binary)
          << e.finish();
    }
  }
  return 0;
}
