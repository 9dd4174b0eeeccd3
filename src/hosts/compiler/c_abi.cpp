#include "hosts/compiler/c_abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/compiler/compiler_host.h"
#include "hosts/compiler/wire.h"
#include "lib/compile_error.h"
#include "lib/quorel.h"

namespace quorel::hosts::compiler {
namespace {

constexpr uint8_t kStatusTokens = 0;
constexpr uint8_t kStatusInternalError = 1;

void expand(std::string_view input, std::vector<uint8_t>& out) {
  CompilerHost host;
  syntax::Result<DecodedInput> decoded = decode_input(input);
  out.push_back(kStatusTokens);
  if (!decoded) {
    encode_output(compile_error_tokens(decoded.error(), host), out);
    return;
  }
  Expansion expansion = expand_attribute(decoded->args, decoded->item, host);
  // The host owns texts the tokens view, so encode before it goes.
  encode_output(expansion.tokens, out);
}

void internal_error_buffer(std::string_view message, std::vector<uint8_t>& out) {
  out.clear();
  out.push_back(kStatusInternalError);
  const uint32_t len = static_cast<uint32_t>(message.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(len >> (8 * i)));
  out.insert(out.end(), message.begin(), message.end());
}

int hand_over(const std::vector<uint8_t>& buffer, uint8_t** out, size_t* out_len) {
  auto* copy = static_cast<uint8_t*>(std::malloc(buffer.size()));
  if (copy == nullptr) return -1;
  std::memcpy(copy, buffer.data(), buffer.size());
  *out = copy;
  *out_len = buffer.size();
  return buffer[0];
}

}  // namespace
}  // namespace quorel::hosts::compiler

extern "C" int quorel_expand(const uint8_t* input, size_t len, uint8_t** out, size_t* out_len) {
  using namespace quorel::hosts::compiler;
  *out = nullptr;
  *out_len = 0;
  std::string_view in(reinterpret_cast<const char*>(input), input ? len : 0);
  try {
    std::vector<uint8_t> buffer;
    try {
      expand(in, buffer);
    } catch (const quorel::syntax::InternalError& e) {
      internal_error_buffer(e.message, buffer);
    } catch (const std::exception& e) {
      internal_error_buffer(e.what(), buffer);
    } catch (...) {
      internal_error_buffer("unknown exception", buffer);
    }
    return hand_over(buffer, out, out_len);
  } catch (...) {
    // Even the error report could not be allocated.
    return -1;
  }
}

extern "C" void quorel_free(uint8_t* buffer, size_t) {
  std::free(buffer);
}
