// The core running out of memory at each of its allocations in turn: every
// time the answer is the one for exhaustion (which the shim turns into its
// compile error), and nothing leaks.
//
// A binary of its own (tests/cmake/exhaustion.cmake): it replaces the
// global allocator, which memcheck, running the main test binary, would not
// follow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "hosts/compiler/c_abi.h"
#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_input_test_util.h"
#include "hosts/source/lexer.h"
#include "hosts/source/source_host.h"

// Allocation failure injection. Every operator new and
// delete goes through these counters; while `armed`, the allocation numbered
// `fail_at` (counted from arming) throws std::bad_alloc, and with
// `exhausted` so does every one after it, as when memory has truly run out.
namespace {

struct AllocationFaults {
  bool armed = false;
  bool exhausted = false;
  long long fail_at = -1;
  long long count = 0;
  long long live = 0;
};

AllocationFaults faults;

void* counted_new(std::size_t size) {
  if (faults.armed) {
    const long long n = faults.count++;
    if (n == faults.fail_at || (faults.exhausted && faults.fail_at >= 0 && n > faults.fail_at)) {
      throw std::bad_alloc();
    }
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++faults.live;
  return block;
}

void counted_delete(void* block) noexcept {
  if (block == nullptr) return;
  --faults.live;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return counted_new(size);
}
void* operator new[](std::size_t size) {
  return counted_new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept {
  counted_delete(block);
}
void operator delete[](void* block) noexcept {
  counted_delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
  counted_delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  counted_delete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  counted_delete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  counted_delete(block);
}

namespace quorel::hosts::compiler {
namespace {

struct FaultyCall {
  int status;
  std::vector<uint8_t> bytes;
  long long allocations;  // made by the call
  long long leaked;       // blocks still held after quorel_free
};

// A call with the allocation numbered `fail_at` failing (none when -1).
FaultyCall expand_failing_at(const std::vector<uint8_t>& input, long long fail_at, bool exhausted) {
  uint8_t* out = nullptr;
  size_t len = 0;
  std::vector<uint8_t> bytes;
  bytes.reserve(1 << 16);  // so that copying the output allocates nothing
  const long long live = faults.live;
  faults = AllocationFaults{true, exhausted, fail_at, 0, live};
  const int status = quorel_expand(input.data(), input.size(), &out, &len);
  faults.armed = false;
  bytes.assign(out, out + len);
  quorel_free(out, len);
  return {status, std::move(bytes), faults.count, faults.live - live};
}

std::vector<uint8_t> lexed_input(std::string args, std::string item) {
  hosts::source::SourceHost args_host(std::move(args)), item_host(std::move(item));
  syntax::Result<tokens::TokenStream> lexed_args = hosts::source::lex(args_host);
  syntax::Result<tokens::TokenStream> lexed_item = hosts::source::lex(item_host);
  EXPECT_TRUE(lexed_args.ok() && lexed_item.ok());
  return wire_input(*lexed_args, *lexed_item);
}

// A trait, an impl and a refused item: the expansion's paths and the error's.
std::vector<std::vector<uint8_t>> sample_inputs() {
  return {
      lexed_input("?Send", R"(
        pub trait Store<'a, T>: Send {
            async fn get(&self, key: &str, n: &'a u8) -> Option<T>;
            async fn count(&self) -> usize { self.get("k", &1).await.map_or(0, |_| 1) }
        })"),
      lexed_input("", R"(
        impl<'a, T: Clone + Send> Store<'a, T> for Memory<T> where T: Sync {
            type Item = T;
            async fn get(&self, key: &str, (n, _): (&'a u8, u8)) -> Option<T> {
                println!("{} {}", self.name, n);
                self.map.get(key).cloned()
            }
            async fn put(&mut self, value: impl Into<T> + Send) { self.last = Some(value.into()); }
            async fn bare(self: Box<Self>) -> u8;
            fn plain(&self) -> u8 { 1 }
        })"),
      lexed_input("", "impl Memory { async fn get(&self) {} }"),
  };
}

TEST(Exhaustion, RunningOutOfMemoryIsTheAnswerForIt) {
  const std::vector<uint8_t> input = sample_inputs()[1];
  FaultyCall result = expand_failing_at(input, 0, true);
  EXPECT_EQ(result.status, kWireStatusOutOfMemory);
  EXPECT_EQ(result.bytes, std::vector<uint8_t>{kWireStatusOutOfMemory});
}

// Wherever the allocator gives out, the expansion unwinds to the boundary
// (no noexcept path turns it into a crash, no catch swallows it), frees all
// it held and reports exhaustion; with memory to spare it succeeds again.
TEST(Exhaustion, AnyFailedAllocationUnwindsToTheOutOfMemoryErrorAndLeaksNothing) {
  // Templates are read once per process and kept for the next call; read
  // them first, so that whatever a call leaves behind is a leak.
  for (const std::vector<uint8_t>& input : sample_inputs()) expand_failing_at(input, -1, false);
  const std::vector<uint8_t> out_of_memory = expand_failing_at(sample_inputs()[1], 0, true).bytes;
  for (const std::vector<uint8_t>& input : sample_inputs()) {
    const FaultyCall normal = expand_failing_at(input, -1, false);
    const long long allocations = normal.allocations;
    ASSERT_GT(allocations, 10);
    EXPECT_EQ(normal.leaked, 0);
    for (bool exhausted : {false, true}) {
      for (long long k = 0; k < allocations; ++k) {
        const FaultyCall failed = expand_failing_at(input, k, exhausted);
        EXPECT_EQ(failed.status, kWireStatusOutOfMemory)
            << "allocation " << k << " of " << allocations;
        EXPECT_EQ(failed.bytes, out_of_memory) << "allocation " << k << " of " << allocations;
        EXPECT_EQ(failed.leaked, 0) << "after allocation " << k << " of " << allocations;
        if (HasFailure()) return;
      }
    }
    EXPECT_EQ(expand_failing_at(input, -1, false).bytes, normal.bytes);
  }
}

}  // namespace
}  // namespace quorel::hosts::compiler
