#include "syntax/arena.h"

#include <cstdlib>
#include <new>

namespace quorel::syntax {

namespace {
// The block header keeps the payload aligned for anything.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(void*) ? alignof(std::max_align_t)
                                                                     : sizeof(void*);
}  // namespace

Arena::~Arena() {
  while (blocks_) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

// A new block at least twice the last, so that an arena takes a logarithmic
// number of blocks; a request larger than that gets a block of its own size.
void* Arena::allocate_slow(size_t size) {
  size_t payload = next_block_ > size ? next_block_ : size;
  void* memory = std::malloc(kHeader + payload);
  if (!memory) throw std::bad_alloc();
  Block* block = static_cast<Block*>(memory);
  block->next = blocks_;
  blocks_ = block;
  char* start = static_cast<char*>(memory) + kHeader;
  cursor_ = start + size;
  end_ = start + payload;
  next_block_ = payload * 2;
  return start;
}

}  // namespace quorel::syntax
