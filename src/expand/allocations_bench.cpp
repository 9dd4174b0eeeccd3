// Heap allocations of one expansion: how many blocks `expand_attribute`
// takes from the heap for the trait and the impl of N methods, and how many
// bytes; BM_CompilerCallAllocations counts the same for the whole call the
// compiler makes (quorel_expand: decoding, expanding and writing the answer,
// whose buffer is malloc'd and grown by realloc, so not counted here: it
// takes a logarithmic number of blocks). The count must grow at most logarithmically with N once
// the tree's arena does the node work; a count that grows with N names a per-node or per-token
// allocation that is left.
//
// The global allocation functions are replaced for the whole benchmark
// binary; counting is two relaxed atomic adds, too cheap to show in the
// other benchmarks.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "expand/expand_bench_util.h"
#include "hosts/compiler/compiler_call_bench_util.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_bytes{0};

void* counted_alloc(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
  return counted_alloc(size);
}
void* operator new[](std::size_t size) {
  return counted_alloc(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quorel {
namespace {

// Counts the heap blocks and bytes of one `step` (the trait and the impl of
// the input), reported per pair and per method of the pair.
template <typename Step>
void count_allocations(benchmark::State& state, const bench::TraitAndImpl& input, Step step) {
  uint64_t allocations = 0, bytes = 0;
  for (auto _ : state) {
    const uint64_t count_before = g_allocations.load(std::memory_order_relaxed);
    const uint64_t bytes_before = g_bytes.load(std::memory_order_relaxed);
    if (!step()) return;
    allocations = g_allocations.load(std::memory_order_relaxed) - count_before;
    bytes = g_bytes.load(std::memory_order_relaxed) - bytes_before;
  }
  state.counters["allocs"] = double(allocations);
  state.counters["allocs_per_method"] = double(allocations) / double(input.methods);
  state.counters["alloc_MiB"] = double(bytes) / (1 << 20);
}

void BM_ExpandAllocations(benchmark::State& state) {
  const bench::TraitAndImpl& input =
      bench::trait_and_impl(int(state.range(0)), bench::body_arg(state));
  count_allocations(state, input, [&] { return bench::expand_trait_and_impl(input, state); });
}
BENCHMARK(BM_ExpandAllocations)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond);

// The same for a whole call inside the compiler: decoding the shim's buffer,
// expanding, encoding the answer.
void BM_CompilerCallAllocations(benchmark::State& state) {
  const bench::TraitAndImpl& input =
      bench::trait_and_impl(int(state.range(0)), bench::body_arg(state));
  const bench::CallBuffers buffers = bench::call_buffers(input);
  count_allocations(state, input, [&] { return bench::expand_call_pair(buffers, state) != 0; });
}
BENCHMARK(BM_CompilerCallAllocations)->Apply(bench::sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorel
