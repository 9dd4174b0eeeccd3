// All the C++ work of one call of the macro inside the compiler: decoding the
// shim's buffer, expanding, encoding the answer (quorel_expand), on the
// generated trait and impl of bench/generate.h, 10 to 10,000 methods, in
// buffers written the way the shim writes them. These are the figures of the
// compiler's path: instructions with
//   valgrind --tool=callgrind --toggle-collect=quorel_expand ./quorel_bench
//     --benchmark_filter='BM_CompilerCall/methods:100/self_dense:0'
//     --benchmark_min_time=0.01
// heap blocks with BM_CompilerCallAllocations (allocations_bench.cpp) and the
// peak with BM_CompilerCallPeakMemory below.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/compiler/compiler_call_bench_util.h"

namespace quorel::hosts::compiler {
namespace {

void BM_CompilerCall(benchmark::State& state) {
  const bench::TraitAndImpl& input =
      bench::trait_and_impl(int(state.range(0)), bench::body_arg(state));
  const bench::CallBuffers buffers = bench::call_buffers(input);
  size_t out_bytes = 0;
  for (auto _ : state) {
    out_bytes = bench::expand_call_pair(buffers, state);
    if (out_bytes == 0) return;
  }
  state.counters["out_bytes"] = double(out_bytes);
  bench::report(state, input.trees(), input.methods);
}
BENCHMARK(BM_CompilerCall)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond);

// A line of /proc/self/status such as "VmHWM:  1234 kB", in MiB; 0 if absent.
double status_mib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() &&
        line[field.size()] == ':') {
      return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
  }
  return 0;
}

// The memory one call takes at its peak, beyond what the process held before
// it: the peak resident size is reset (Linux: clear_refs 5) after the input
// is ready, and read after one trait and one impl went through. Run it alone
// in a fresh process (--benchmark_filter=PeakMemory), so that no memory freed
// by earlier benchmarks is reused and hides the growth.
void BM_CompilerCallPeakMemory(benchmark::State& state) {
  const bench::TraitAndImpl& input =
      bench::trait_and_impl(int(state.range(0)), bench::body_arg(state));
  const bench::CallBuffers buffers = bench::call_buffers(input);
  double before = 0, peak = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    before = status_mib("VmRSS");
    if (bench::expand_call_pair(buffers, state) == 0) return;
    peak = status_mib("VmHWM");
  }
  state.counters["rss_before_MiB"] = before;
  state.counters["peak_extra_MiB"] = peak - before;
  state.counters["input_MiB"] = double(buffers[0].size() + buffers[1].size()) / (1 << 20);
}
BENCHMARK(BM_CompilerCallPeakMemory)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"methods", "self_dense"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorel::hosts::compiler
