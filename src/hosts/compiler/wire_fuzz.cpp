// Feeds arbitrary buffers to the compiler host's entry point, as the shim
// would: decode, expand, encode. A malformed buffer must be refused cleanly
// (a compile error, status 0); no buffer may raise an internal error; and
// every answer must be a well-formed output buffer that the shim can read:
// known tags, spans of the input's table or the two fixed sites, reused
// trees that exist, nothing left over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/compiler/c_abi.h"
#include "hosts/compiler/wire.h"
#include "tokens/same_tokens_fuzz_util.h"
#include "tokens/span.h"

namespace {

using quorel::tokens::Span;
using quorel::tokens::fuzzing::finding;

// Counts the input's trees (the numbers Reuse may name); 0 when it does not
// decode.
uint32_t input_trees(std::string_view in, uint32_t& span_count) {
  auto decoded = quorel::hosts::compiler::decode_input(in);
  if (!decoded) return 0;
  span_count = decoded->span_count();
  uint32_t n = 0;
  std::vector<const quorel::tokens::TokenStream*> work{&decoded->args(), &decoded->item()};
  while (!work.empty()) {
    const quorel::tokens::TokenStream* s = work.back();
    work.pop_back();
    for (const quorel::tokens::TokenTree& t : *s) {
      ++n;
      if (t.is_group()) work.push_back(&t.stream());
    }
  }
  return n;
}

class OutputReader {
 public:
  OutputReader(const uint8_t* data, size_t size, uint32_t spans, uint32_t trees)
      : data_(data), size_(size), spans_(spans), trees_(trees) {}

  void check() {
    uint8_t status = u8();
    if (status == 1) {
      uint32_t len = u32();
      need(len);
      finding("internal error", std::string_view(reinterpret_cast<const char*>(data_ + pos_), len));
    }
    if (status != 0) finding("unknown status");
    std::vector<uint32_t> remaining{u32()};
    while (!remaining.empty()) {
      if (remaining.back() == 0) {
        remaining.pop_back();
        continue;
      }
      --remaining.back();
      switch (u8()) {
        case 0:  // ident
          span();
          if (u8() > 1) finding("bad raw flag");
          if (text() == 0) finding("empty identifier");
          break;
        case 1: {  // punct
          span();
          uint8_t ch = u8();
          if (ch == 0 || std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(static_cast<char>(ch)) ==
                             std::string_view::npos) {
            finding("bad punctuation");
          }
          if (u8() > 1) finding("bad spacing");
          break;
        }
        case 2:  // literal
          span();
          if (text() == 0) finding("empty literal");
          break;
        case 3:  // group
          if (u8() > 3) finding("bad delimiter");
          span();
          remaining.push_back(u32());
          break;
        case 4:  // reuse
          if (u32() >= trees_) finding("reuse of a tree the input does not have");
          break;
        case 5:  // text
          if (text() == 0) finding("empty text");
          ++texts_;
          break;
        case 6:  // text again
          if (u32() >= texts_) finding("a text not yet given");
          break;
        default:
          finding("unknown tag");
      }
    }
    if (pos_ != size_) finding("trailing bytes");
  }

 private:
  void need(size_t n) {
    if (size_ - pos_ < n) finding("truncated output");
  }
  uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  uint32_t u32() {
    need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }
  void span_index(uint32_t v) {
    if (v != Span::kCallSite && v != Span::kMixedSite && v >= spans_) finding("span out of range");
  }
  void span() {
    span_index(u32());
    span_index(u32());
  }
  uint32_t text() {
    uint32_t len = u32();
    need(len);
    pos_ += len;
    return len;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint32_t spans_;
  uint32_t trees_;
  uint32_t texts_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* out = nullptr;
  size_t out_len = 0;
  int status = quorel_expand(data, size, &out, &out_len);
  if (status < 0 || !out || out_len == 0) finding("no output buffer");
  if (status != out[0]) finding("status differs from the buffer's status byte");
  uint32_t spans = 0;
  uint32_t trees = input_trees(std::string_view(reinterpret_cast<const char*>(data), size), spans);
  OutputReader(out, out_len, spans, trees).check();
  quorel_free(out, out_len);
  return 0;
}
