// Test and fuzzing support: the compiler host's direct writer must write
// exactly the bytes that encoding the printed expansion gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_encode_test_util.h"
#include "hosts/compiler/wire_input_test_util.h"
#include "hosts/compiler/wire_writer.h"
#include "lib/quorel.h"
#include "tokens/host.h"

namespace quorel::hosts::compiler {

// The first byte where the two outputs differ, and both lengths.
inline std::string first_difference(const std::vector<uint8_t>& expected, const uint8_t* actual,
                                    size_t actual_size) {
  size_t at = 0;
  while (at < expected.size() && at < actual_size && expected[at] == actual[at]) ++at;
  return "writer differs at byte " + std::to_string(at) + " (encoded " +
         std::to_string(expected.size()) + " bytes, written " + std::to_string(actual_size) + ")";
}

// Compares both ways for the trees the wire carries into the core (so that
// they have origins and input spans, as in the compiler); null when they
// agree, else what differs. `expected` and `written` receive the bytes.
inline std::optional<std::string> wire_writer_disagrees(
    const tokens::TokenStream& args, const tokens::TokenStream& item,
    std::vector<uint8_t>* expected_out = nullptr, std::vector<uint8_t>* written_out = nullptr) {
  const std::vector<uint8_t> input = wire_input(args, item);
  syntax::Result<DecodedInput> decoded =
      decode_input(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  if (!decoded) return std::nullopt;  // the wire refuses it either way
  std::vector<uint8_t> expected;
  {
    tokens::PlainHost host;
    Expansion expansion = expand_attribute(decoded->args(), decoded->item(), host);
    encode_output(expansion.tokens, expected);
  }
  WireBuffer written;
  {
    tokens::PlainHost host;
    WireExpansionWriter writer(written);
    expand_attribute_into(decoded->args(), decoded->item(), host, writer);
  }
  if (expected_out) *expected_out = expected;
  if (written_out) written_out->assign(written.data(), written.data() + written.size());
  if (written.size() == expected.size() &&
      std::equal(expected.begin(), expected.end(), written.data())) {
    return std::nullopt;
  }
  return first_difference(expected, written.data(), written.size());
}

}  // namespace quorel::hosts::compiler
