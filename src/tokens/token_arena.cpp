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
    for (Block* block = first_; block != nullptr;) {
      Block* next = block->next;
      for (size_t i = 0; i < block->used; ++i) block->items()[i].~T();
      ::operator delete(block);
      block = next;
    }
  }

  // `count` consecutive places, default-constructed. Blocks given back by
  // `rewind` are used again before a new one is made.
  T* take(size_t count) {
    while (last_ == nullptr || last_->capacity - last_->used < count) {
      Block* next = last_ ? last_->next : first_;
      if (next != nullptr && next->capacity >= count) {
        taken_before_ += last_ ? last_->used : 0;
        last_ = next;
        continue;
      }
      size_t capacity = std::max(count, last_ ? 2 * last_->capacity : kFirstBlock);
      void* memory = ::operator new(sizeof(Block) + capacity * sizeof(T));
      Block* block = new (memory) Block{next, capacity, 0};
      if (last_ == nullptr) {
        first_ = block;
      } else {
        taken_before_ += last_->used;
        last_->next = block;
      }
      last_ = block;
    }
    T* first = last_->items() + last_->used;
    // Counted one by one: a throwing constructor leaves only built places.
    for (size_t i = 0; i < count; ++i, ++last_->used) new (first + i) T();
    return first;
  }

  // Places taken so far.
  size_t taken() const { return taken_before_ + (last_ ? last_->used : 0); }

  // Destroys every place taken since `taken()` was `mark`, newest first, and
  // keeps the blocks for `take`.
  void rewind(size_t mark) {
    while (last_ != nullptr && taken() > mark) {
      size_t keep = mark > taken_before_ ? mark - taken_before_ : 0;
      while (last_->used > keep) last_->items()[--last_->used].~T();
      if (last_->used > 0 || last_ == first_) break;
      // An empty block: step back to the one before it.
      Block* before = first_;
      while (before->next != last_) before = before->next;
      last_ = before;
      taken_before_ -= last_->used;
    }
  }

 private:
  static constexpr size_t kFirstBlock = 64;

  struct alignas(T) Block {
    Block* next;
    size_t capacity;
    size_t used;
    T* items() { return reinterpret_cast<T*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(T) == 0, "items follow the block header");

  Block* first_ = nullptr;
  Block* last_ = nullptr;
  // Places taken in the blocks before `last_`.
  size_t taken_before_ = 0;
};

struct TokenArena::Storage {
  BlockPool<TokenTree> trees;
  BlockPool<Group> groups;
};

TokenArena::Mark TokenArena::mark() const {
  if (!storage_) return {};
  return {storage_->trees.taken(), storage_->groups.taken()};
}

void TokenArena::rewind(const Mark& mark) {
  // Every copy of a group made here shares in `storage_`; the arena's own
  // places hold its groups without a count.
  if (!storage_ || storage_.use_count() != 1) return;
  storage_->trees.rewind(mark.trees);
  storage_->groups.rewind(mark.groups);
}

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
