#include "hosts/compiler/c_abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_writer.h"
#include "lib/compile_error.h"
#include "lib/quorel.h"
#include "tokens/host.h"

namespace quorel::hosts::compiler {
namespace {

// The answer when memory ran out. Reporting it must not allocate, so the
// core only says so and the shim makes the compile error. Immutable, so
// sharing it between threads and calls is safe.
constexpr uint8_t kOutOfMemoryAnswer[] = {kWireStatusOutOfMemory};

int out_of_memory(uint8_t** out, size_t* out_len) {
  // The shim only reads the buffer, and quorel_free knows not to free it.
  *out = const_cast<uint8_t*>(kOutOfMemoryAnswer);
  *out_len = sizeof(kOutOfMemoryAnswer);
  return kWireStatusOutOfMemory;
}

void expand(std::string_view input, WireBuffer& out) {
  tokens::PlainHost host;
  out.u8(kWireStatusTokens);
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
  out.u8(kWireStatusInternalError);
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
  using quorel::hosts::compiler::kOutOfMemoryAnswer;
  if (buffer != kOutOfMemoryAnswer) std::free(buffer);
}
