/*
 * Hands out places in two arrays allocated once, one for trees and one for group records, both
 * filled front to back. A caller claims a run of trees, fills each place, and wraps the run in a
 * view, which records only address and length and so may be made before the run is filled. Since
 * views point straight into the arrays, the arrays never grow or relocate.
 */
#include "tokens/token_store.h"

#include <memory>
#include <utility>

namespace quorel::tokens {

TokenStore::TokenStore(size_t trees, size_t groups)
    : trees_(std::allocator<TokenTree>().allocate(trees)), tree_capacity_(trees) {
  try {
    groups_ = std::allocator<Group>().allocate(groups);
    group_capacity_ = groups;
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so the tree array is freed here;
    // groups_ is still null and is skipped.
    release();
    throw;
  }
}

TokenStore::TokenStore(TokenStore&& other) noexcept
    : trees_(std::exchange(other.trees_, nullptr)),
      tree_capacity_(std::exchange(other.tree_capacity_, 0)),
      trees_claimed_(std::exchange(other.trees_claimed_, 0)),
      groups_(std::exchange(other.groups_, nullptr)),
      group_capacity_(std::exchange(other.group_capacity_, 0)),
      groups_made_(std::exchange(other.groups_made_, 0)) {}

TokenStore& TokenStore::operator=(TokenStore&& other) noexcept {
  if (this != &other) {
    release();
    trees_ = std::exchange(other.trees_, nullptr);
    tree_capacity_ = std::exchange(other.tree_capacity_, 0);
    trees_claimed_ = std::exchange(other.trees_claimed_, 0);
    groups_ = std::exchange(other.groups_, nullptr);
    group_capacity_ = std::exchange(other.group_capacity_, 0);
    groups_made_ = std::exchange(other.groups_made_, 0);
  }
  return *this;
}

TokenStore::~TokenStore() {
  release();
}

void TokenStore::release() noexcept {
  // Deallocation needs the count that was allocated, so the capacities are zeroed only afterwards.
  if (trees_ != nullptr) std::allocator<TokenTree>().deallocate(trees_, tree_capacity_);
  if (groups_ != nullptr) std::allocator<Group>().deallocate(groups_, group_capacity_);
  trees_ = nullptr;
  groups_ = nullptr;
  tree_capacity_ = trees_claimed_ = group_capacity_ = groups_made_ = 0;
}

TokenTree* TokenStore::claim(size_t count) {
  // Subtracting cannot wrap, since claimed never exceeds capacity, whereas adding a huge count
  // could. With 3 places and 2 claimed, claim(2) gives null and claim(1) the last place.
  if (count > tree_capacity_ - trees_claimed_) return nullptr;
  TokenTree* first = trees_ + trees_claimed_;
  trees_claimed_ += count;
  return first;
}

bool TokenStore::put_group(TokenTree* place, Delimiter delimiter, Span open, Span close, Span whole,
                           const TokenTree* trees, size_t count, uint32_t origin) {
  // Tested before any write, so a refusal leaves the place unfilled.
  if (groups_made_ == group_capacity_) return false;
  Group* group = new (groups_ + groups_made_++) Group{delimiter, open, close, stream(trees, count)};
  TokenTree* tree = new (place) TokenTree();
  tree->span_ = whole;
  tree->origin_ = origin;
  // Aliasing an empty owner: a pointer that owns and counts nothing.
  new (&tree->group_) std::shared_ptr<const Group>(std::shared_ptr<const void>(), group);
  tree->kind_ = TokenKind::Group;
  return true;
}

TokenStream TokenStore::stream(const TokenTree* trees, size_t count) const {
  TokenStream view;
  if (count == 0) return view;
  view.trees_ = std::shared_ptr<const TokenTree>(std::shared_ptr<const void>(), trees);
  view.size_ = uint32_t(count);
  return view;
}

}  // namespace quorel::tokens
