/*
 * Checks across the C boundary that input the decoder refuses still yields the Tokens status and,
 * where the listing is compared, a `compile_error!` invocation at the right span. Answers are
 * copied, released through quorel_free, then compared as text listings.
 */
#include "hosts/compiler/c_abi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_listing_test_util.h"

namespace quorel::hosts::compiler {
namespace {

struct Result {
  int status;
  std::vector<uint8_t> bytes;
};

Result expand(const std::string& input) {
  uint8_t* out = nullptr;
  size_t len = 0;
  int status =
      quorel_expand(reinterpret_cast<const uint8_t*>(input.data()), input.size(), &out, &len);
  // The copy must come before quorel_free, since the buffer belongs to the core.
  Result result{status, std::vector<uint8_t>(out, out + len)};
  quorel_free(out, len);
  return result;
}

// Each token carries the given span, so none joins a text run, which takes call-site tokens only.
std::string compile_error(const std::string& span, const std::string& message) {
  std::string p = "@" + span + " ";
  return ":~" + p + ":" + p + "core" + p + ":~" + p + ":" + p + "compile_error" + p + "!" + p +
         "G1@" + span + "( \"" + message + "\"@" + span + " ) ";
}

// The same at the call site, where it goes as one text.
std::string call_site_compile_error(const std::string& message) {
  return "T0«:: core :: compile_error ! {\"" + message + "\" } » ";
}

TEST(CAbiTest, RefusedBuffersBecomeCompileErrors) {
  Result garbage = expand("not a token buffer");
  ASSERT_EQ(garbage.status, 0);
  ASSERT_EQ(garbage.bytes.at(0), 0);
  EXPECT_EQ(wire_listing(garbage.bytes, 1),
            call_site_compile_error("quorel: malformed token buffer: bad magic number"));

  // A non-null start value shows that the call overwrites `out`; null input reads as an empty
  // buffer.
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  size_t len = 0;
  EXPECT_EQ(quorel_expand(nullptr, 0, &out, &len), 0);
  EXPECT_EQ(out[0], 0);
  quorel_free(out, len);

  // An item nested too deeply: the error points at the first group too many.
  std::string deep;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) deep.push_back(static_cast<char>(v >> (8 * i)));
  };
  const uint32_t depth = kMaxGroupDepth + 1;
  u32(kWireMagic);
  u32(depth);
  u32(0);
  u32(1);
  // Group k uses span k and meets a decoder stack of k + 1 levels, so k = 4096 is the first
  // refused, giving "4096/4096".
  for (uint32_t k = 0; k < depth; ++k) {
    deep += static_cast<char>(kWireGroup);
    deep += static_cast<char>(tokens::Delimiter::Parenthesis);
    u32(k);
    u32(k);
    u32(k);
    u32(k + 1 < depth ? 1 : 0);
  }
  Result nested = expand(deep);
  ASSERT_EQ(nested.status, 0);
  const std::string at = std::to_string(kMaxGroupDepth) + "/" + std::to_string(kMaxGroupDepth);
  EXPECT_EQ(wire_listing(nested.bytes, 1), compile_error(at, "nesting too deep"));
}

}  // namespace
}  // namespace quorel::hosts::compiler
