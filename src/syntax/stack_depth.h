// How much native stack a recursion has used: the distance between the
// frame that starts it and the current one. Stacks grow down on the
// platforms we build for; the distance is taken either way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorel::syntax {

// The address of the calling function's frame. The frame address, not that
// of a local: sanitizers may move locals to a heap-allocated fake stack.
#if defined(__GNUC__) || defined(__clang__)
#define QUOREL_STACK_POSITION() reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))
#else
#define QUOREL_STACK_POSITION()                     \
  [] {                                              \
    volatile char here = 0;                         \
    return reinterpret_cast<std::uintptr_t>(&here); \
  }()
#endif

inline size_t stack_distance(std::uintptr_t from, std::uintptr_t to) {
  return from > to ? from - to : to - from;
}

}  // namespace quorel::syntax
