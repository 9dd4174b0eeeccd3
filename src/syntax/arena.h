// A monotonic arena: memory handed out in order from blocks that grow
// geometrically, and given back all at once when the arena goes. What lives
// in it must not need its destructor run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorel::syntax {

class Arena {
 public:
  explicit Arena(size_t first_block = 16 * 1024) : next_block_(first_block) {}
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `align` is at most alignof(std::max_align_t).
  void* allocate(size_t size, size_t align) {
    size_t pad = (align - reinterpret_cast<std::uintptr_t>(cursor_) % align) % align;
    if (static_cast<size_t>(end_ - cursor_) < size + pad) return allocate_slow(size);
    void* p = cursor_ + pad;
    cursor_ += pad + size;
    return p;
  }

  // Grows the allocation at `p` from `size` to `new_size` bytes where it is,
  // when it is the last one made and the block has room.
  bool extend(void* p, size_t size, size_t new_size) {
    if (static_cast<char*>(p) + size != cursor_) return false;
    if (static_cast<size_t>(end_ - cursor_) < new_size - size) return false;
    cursor_ += new_size - size;
    return true;
  }

 private:
  void* allocate_slow(size_t size);

  struct Block {
    Block* next;
  };
  Block* blocks_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  size_t next_block_;
};

}  // namespace quorel::syntax
