// One benchmark step shared by the compiler-path benchmarks: the trait and
// the impl of a generated input, in buffers written the way the shim writes
// them, each expanded through quorel_expand as the compiler calls the macro.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "../../../bench/inputs.h"
#include "hosts/compiler/c_abi.h"
#include "hosts/compiler/wire_input_test_util.h"

namespace quorel::bench {

using CallBuffers = std::array<std::vector<uint8_t>, 2>;

inline CallBuffers call_buffers(const TraitAndImpl& input) {
  return {hosts::compiler::wire_input({}, input.trait_item.tokens),
          hosts::compiler::wire_input({}, input.impl_item.tokens)};
}

// Both calls; the bytes of the two answers, or 0 with the benchmark marked
// failed when one is refused.
inline size_t expand_call_pair(const CallBuffers& buffers, benchmark::State& state) {
  size_t out_bytes = 0;
  for (const std::vector<uint8_t>& in : buffers) {
    uint8_t* out = nullptr;
    size_t out_len = 0;
    if (quorel_expand(in.data(), in.size(), &out, &out_len) != 0) {
      state.SkipWithError("the expansion failed");
      return 0;
    }
    out_bytes += out_len;
    quorel_free(out, out_len);
  }
  return out_bytes;
}

}  // namespace quorel::bench
