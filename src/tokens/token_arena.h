// Storage for the streams and groups the core makes during one expansion
// (the macro bodies it rewrites), so that making one takes no heap block of
// its own: trees and group records are laid out in blocks that grow
// geometrically, all kept alive by one shared owner.
//
// A stream or group taken from the arena shares in that owner, so a copy
// that outlives the arena (in a host's output) keeps the storage alive; the
// last copy to go frees it. Trees stored in the arena hold the arena's own
// groups without sharing in the owner, which would keep it alive forever.
#pragma once

#include <cstddef>
#include <memory>

#include "tokens/token.h"

namespace quorel::tokens {

class TokenArena {
 public:
  TokenArena() = default;
  TokenArena(const TokenArena&) = delete;
  TokenArena& operator=(const TokenArena&) = delete;

  // The `count` places of one new stream, each an empty punctuation tree
  // until put() fills it.
  TokenTree* claim(size_t count);
  // Stores a copy of `tree` in a claimed place.
  void put(TokenTree* place, const TokenTree& tree) const;
  // A group over `count` trees claimed at `trees`, every one of them put.
  TokenTree group(Delimiter delimiter, const TokenTree* trees, size_t count, Span open, Span close,
                  Span whole);

  // How much of the arena is in use, to give back later with `rewind`.
  struct Mark {
    size_t trees = 0;
    size_t groups = 0;
  };
  Mark mark() const;
  // Gives back everything made since `mark` for reuse, when nothing outside
  // the arena still holds what it made: no copy of one of its groups lives
  // (the tree that pointed into it was rewound, and the answer was written
  // out as bytes). Otherwise, as when a host's output shares the groups,
  // nothing is given back.
  void rewind(const Mark& mark);

 private:
  template <typename T>
  class BlockPool;
  struct Storage;
  std::shared_ptr<Storage> storage_;
};

}  // namespace quorel::tokens
