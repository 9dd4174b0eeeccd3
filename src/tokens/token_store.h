// Fixed storage for the trees of a whole input, laid out so that every
// stream is one run of consecutive trees and every group one record: the
// streams and groups it makes are views, with no heap block and no
// reference count of their own.
//
// Lifetime: every tree and stream taken from a store, and every copy of
// them, is valid only while the store lives (and the text it views, too).
// Whoever owns the store must outlive every use of what it holds: the
// expansion that reads it and the output that may contain its trees. Moving
// the store keeps its trees where they are, so views stay valid; it cannot
// be copied.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>

#include "tokens/token.h"

namespace quorel::tokens {

class TokenStore {
 public:
  TokenStore() = default;
  // Room for `trees` trees, `groups` of them groups.
  TokenStore(size_t trees, size_t groups);
  TokenStore(TokenStore&& other) noexcept;
  TokenStore& operator=(TokenStore&& other) noexcept;
  TokenStore(const TokenStore&) = delete;
  TokenStore& operator=(const TokenStore&) = delete;
  ~TokenStore();

  // The next `count` trees, the places of one stream, in order; null when
  // the store has not that much room left. Every place must be filled with
  // put_leaf or put_group before anything reads the stream.
  TokenTree* claim(size_t count);
  // Fills a claimed place with an identifier, punctuation mark or literal
  // (inline: the decoder fills one per input token).
  void put_leaf(TokenTree* place, const TokenTree& leaf) {
    // A group here would own its payload, which the store never releases.
    assert(!leaf.is_group());
    new (place) TokenTree(leaf);
  }
  // Fills a claimed place with a group over the `count` trees claimed at
  // `trees`; false when the store has no room for another group.
  bool put_group(TokenTree* place, Delimiter delimiter, Span open, Span close, Span whole,
                 const TokenTree* trees, size_t count, uint32_t origin);
  // A view of `count` trees claimed at `trees`.
  TokenStream stream(const TokenTree* trees, size_t count) const;

 private:
  void release() noexcept;

  // Filled places are leaves and views only, which own nothing, so the
  // store frees its memory without running their destructors.
  TokenTree* trees_ = nullptr;
  size_t tree_capacity_ = 0;
  size_t trees_claimed_ = 0;
  Group* groups_ = nullptr;
  size_t group_capacity_ = 0;
  size_t groups_made_ = 0;
};

}  // namespace quorel::tokens
