#include "syntax/arena.h"

#include <cstdlib>
#include <new>

namespace quorel::syntax {

namespace {
// The block header keeps the payload aligned for anything.
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeader = (sizeof(void*) + sizeof(size_t) + kAlign - 1) / kAlign * kAlign;

template <typename Block>
void free_blocks(Block* block) {
  while (block) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
}
}  // namespace

Arena::~Arena() {
  free_blocks(blocks_);
  free_blocks(spare_);
}

void Arena::rewind(const Mark& mark) {
  Block* const kept = static_cast<Block*>(mark.block);
  while (blocks_ != kept) {
    Block* next = blocks_->next;
    blocks_->next = spare_;
    spare_ = blocks_;
    blocks_ = next;
  }
  cursor_ = mark.cursor;
  end_ = mark.end;
}

// A spare block that holds the request, else a new block at least twice the
// last, so that an arena takes a logarithmic number of blocks; a request
// larger than that gets a block of its own size.
void* Arena::allocate_slow(size_t size) {
  Block* block = nullptr;
  for (Block** link = &spare_; *link; link = &(*link)->next) {
    if ((*link)->payload >= size) {
      block = *link;
      *link = block->next;
      break;
    }
  }
  if (!block) {
    size_t payload = next_block_ > size ? next_block_ : size;
    void* memory = std::malloc(kHeader + payload);
    if (!memory) throw std::bad_alloc();
    block = static_cast<Block*>(memory);
    block->payload = payload;
    next_block_ = payload * 2;
  }
  block->next = blocks_;
  blocks_ = block;
  char* start = reinterpret_cast<char*>(block) + kHeader;
  cursor_ = start + size;
  end_ = start + block->payload;
  return start;
}

}  // namespace quorel::syntax
