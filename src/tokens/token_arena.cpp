#include "tokens/token_arena.h"

#include <algorithm>
#include <new>

namespace quorel::tokens {

// Blocks of `T`, each at least twice the size of the one before, so that a
// whole expansion takes a logarithmic number of them. Only the places handed
// out are constructed, and only they are destroyed.
template <typename T>
class TokenArena::BlockPool {
 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() {
    for (Block* block = last_; block != nullptr;) {
      Block* prev = block->prev;
      for (size_t i = 0; i < block->used; ++i) block->items()[i].~T();
      ::operator delete(block);
      block = prev;
    }
  }

  // `count` consecutive places, default-constructed.
  T* take(size_t count) {
    if (last_ == nullptr || last_->capacity - last_->used < count) {
      size_t capacity = std::max(count, last_ ? 2 * last_->capacity : kFirstBlock);
      void* memory = ::operator new(sizeof(Block) + capacity * sizeof(T));
      last_ = new (memory) Block{last_, capacity, 0};
    }
    T* first = last_->items() + last_->used;
    // Counted one by one: a throwing constructor leaves only built places.
    for (size_t i = 0; i < count; ++i, ++last_->used) new (first + i) T();
    return first;
  }

 private:
  static constexpr size_t kFirstBlock = 64;

  struct alignas(T) Block {
    Block* prev;
    size_t capacity;
    size_t used;
    T* items() { return reinterpret_cast<T*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(T) == 0, "items follow the block header");

  Block* last_ = nullptr;
};

struct TokenArena::Storage {
  BlockPool<TokenTree> trees;
  BlockPool<Group> groups;
};

TokenTree* TokenArena::claim(size_t count) {
  if (!storage_) storage_ = std::make_shared<Storage>();
  return storage_->trees.take(count);
}

void TokenArena::put(TokenTree* place, const TokenTree& tree) const {
  *place = tree;
  // One of our own groups: held without a count, like the store's views.
  if (tree.is_group() && storage_ && tree.group_.owner_before(storage_) == false &&
      storage_.owner_before(tree.group_) == false) {
    place->group_ = std::shared_ptr<const Group>(std::shared_ptr<const void>(), tree.group_.get());
  }
}

TokenTree TokenArena::group(Delimiter delimiter, const TokenTree* trees, size_t count, Span open,
                            Span close, Span whole) {
  if (!storage_) storage_ = std::make_shared<Storage>();
  Group* group = storage_->groups.take(1);
  group->delimiter = delimiter;
  group->open = open;
  group->close = close;
  if (count > 0) {
    // The stream inside is one of our own, held without a count as well.
    group->stream.trees_ = std::shared_ptr<const TokenTree>(std::shared_ptr<const void>(), trees);
    group->stream.size_ = uint32_t(count);
  }
  TokenTree made;
  made.span_ = whole;
  new (&made.group_) std::shared_ptr<const Group>(storage_, group);
  made.kind_ = TokenKind::Group;
  return made;
}

}  // namespace quorel::tokens
