// A monotonic arena: memory handed out in order from blocks that grow
// geometrically, and given back all at once when the arena goes, or back to
// a mark. What lives in it must not need its destructor run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

  // A point in the arena's history, to come back to with `rewind`.
  struct Mark {
    void* block;
    char* cursor;
    char* end;
  };
  Mark mark() const { return Mark{blocks_, cursor_, end_}; }
  // Gives back everything allocated since `mark` was taken, which must be
  // the arena's own and not older than a mark rewound to since. The blocks
  // taken since are kept and serve later allocations before any new one.
  void rewind(const Mark& mark);

 private:
  void* allocate_slow(size_t size);

  struct Block {
    Block* next;
    size_t payload;
  };
  Block* blocks_ = nullptr;
  // Blocks given back by a rewind, for reuse.
  Block* spare_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  size_t next_block_;
};

// A standard allocator over an arena; deallocation is a no-op. Containers
// moved or swapped take their allocator along, so moving a list between two
// nodes never copies it.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  explicit ArenaAllocator(Arena* arena) noexcept : arena_(arena) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept  // NOLINT(google-explicit-constructor)
      : arena_(other.arena()) {}

  T* allocate(size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, size_t) noexcept {}
  Arena* arena() const { return arena_; }

  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) {
    return a.arena_ == b.arena_;
  }
  friend bool operator!=(const ArenaAllocator& a, const ArenaAllocator& b) {
    return a.arena_ != b.arena_;
  }

 private:
  Arena* arena_;
};

}  // namespace quorel::syntax
