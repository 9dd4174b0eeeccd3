#include "hosts/compiler/c_abi.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/compiler/compiler_host.h"
#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_writer.h"
#include "lib/compile_error.h"
#include "lib/quorel.h"

namespace quorel::hosts::compiler {
namespace {

constexpr uint8_t kStatusTokens = 0;
constexpr uint8_t kStatusInternalError = 1;

// The answer when memory ran out: `::core::compile_error! { "<message>" }`
// at the call site, encoded at compile time, so that reporting exhaustion
// allocates nothing. The layout is encode_output's (see wire.h).
class ConstantOutput {
 public:
  static constexpr size_t kCapacity = 256;

  constexpr void u8(uint8_t v) { bytes_[size_++] = v; }
  constexpr void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  constexpr void call_site() {
    u32(tokens::Span::kCallSite);
    u32(tokens::Span::kCallSite);
  }
  constexpr void text(const char* text, size_t len, bool quoted) {
    u32(static_cast<uint32_t>(len + (quoted ? 2 : 0)));
    if (quoted) u8('"');
    for (size_t i = 0; i < len; ++i) u8(static_cast<uint8_t>(text[i]));
    if (quoted) u8('"');
  }
  constexpr void punct(char c, bool joint) {
    u8(1);
    call_site();
    u8(static_cast<uint8_t>(c));
    u8(joint ? 1 : 0);
  }
  constexpr void ident(const char* name, size_t len) {
    u8(0);
    call_site();
    u8(0);
    text(name, len, false);
  }

  const uint8_t* data() const { return bytes_.data(); }
  constexpr size_t size() const { return size_; }

 private:
  std::array<uint8_t, kCapacity> bytes_{};
  size_t size_ = 0;
};

constexpr ConstantOutput out_of_memory_output() {
  ConstantOutput out;
  out.u8(kStatusTokens);
  out.u32(8);
  out.punct(':', true);
  out.punct(':', false);
  out.ident("core", 4);
  out.punct(':', true);
  out.punct(':', false);
  out.ident("compile_error", 13);
  out.punct('!', false);
  out.u8(3);  // a group
  out.u8(1);  // in braces
  out.call_site();
  out.u32(1);
  out.u8(2);  // the message literal
  out.call_site();
  out.text(kOutOfMemoryMessage, sizeof(kOutOfMemoryMessage) - 1, true);
  return out;
}

// Immutable, so sharing it between threads and calls is safe.
constexpr ConstantOutput kOutOfMemoryOutput = out_of_memory_output();
static_assert(kOutOfMemoryOutput.size() < ConstantOutput::kCapacity);

int out_of_memory(uint8_t** out, size_t* out_len) {
  // The shim only reads the buffer, and quorel_free knows not to free it.
  *out = const_cast<uint8_t*>(kOutOfMemoryOutput.data());
  *out_len = kOutOfMemoryOutput.size();
  return kStatusTokens;
}

void expand(std::string_view input, WireBuffer& out) {
  CompilerHost host;
  out.u8(kStatusTokens);
  WireExpansionWriter writer(out);
  syntax::Result<DecodedInput> decoded = decode_input(input);
  if (!decoded) {
    writer.write_tokens(compile_error_tokens(decoded.error(), host));
    return;
  }
  // The host owns texts the tokens view, so the writer is done before it goes.
  expand_attribute_into(decoded->args(), decoded->item(), host, writer);
}

void internal_error_buffer(std::string_view message, WireBuffer& out) {
  out.clear();
  out.u8(kStatusInternalError);
  out.u32(static_cast<uint32_t>(message.size()));
  out.bytes(message.data(), message.size());
}

int hand_over(WireBuffer& buffer, uint8_t** out, size_t* out_len) {
  const int status = buffer.data()[0];
  *out_len = buffer.size();
  *out = buffer.release();
  return status;
}

}  // namespace
}  // namespace quorel::hosts::compiler

extern "C" int quorel_expand(const uint8_t* input, size_t len, uint8_t** out, size_t* out_len) {
  using namespace quorel::hosts::compiler;
  *out = nullptr;
  *out_len = 0;
  std::string_view in(reinterpret_cast<const char*>(input), input ? len : 0);
  try {
    WireBuffer buffer;
    try {
      expand(in, buffer);
    } catch (const std::bad_alloc&) {
      // Everything the expansion held is released by now; the report needs
      // no more.
      return out_of_memory(out, out_len);
    } catch (const quorel::syntax::InternalError& e) {
      internal_error_buffer(e.message, buffer);
    } catch (const std::exception& e) {
      internal_error_buffer(e.what(), buffer);
    } catch (...) {
      internal_error_buffer("unknown exception", buffer);
    }
    return hand_over(buffer, out, out_len);
  } catch (...) {
    // Only allocating the report of a defect can throw here.
    return out_of_memory(out, out_len);
  }
}

extern "C" void quorel_free(uint8_t* buffer, size_t) {
  using quorel::hosts::compiler::kOutOfMemoryOutput;
  if (buffer != kOutOfMemoryOutput.data()) std::free(buffer);
}
