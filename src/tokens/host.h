// What the core asks of the host that runs one expansion.
//
// A host lives for one expansion. It owns the location table behind spans,
// the storage of every text the core makes up (generated names), so that
// tokens can keep plain views of their text, and the arena of the streams the
// core rewrites.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "tokens/span.h"
#include "tokens/token_arena.h"

namespace quorel::tokens {

class Host {
 public:
  virtual ~Host() = default;

  // The span covering `first` through `last`, with the hygiene of `first`.
  // Hosts that cannot join (the compiler on stable Rust) refuse; callers then
  // use `first`.
  virtual std::optional<Span> join(Span first, Span last) = 0;

  // Keeps `text` alive for the rest of the expansion and returns a view of it.
  std::string_view keep(std::string text) {
    texts_.push_back(std::move(text));
    return texts_.back();
  }

  // Where rewritten streams and groups are made.
  TokenArena& made_tokens() { return made_tokens_; }

 private:
  std::deque<std::string> texts_;
  TokenArena made_tokens_;
};

// A host whose spans cannot be joined: the compiler's, behind the Rust shim
// (stable Rust cannot join two spans; the shim keeps the real spans and the
// core sees only their table indices), and the tests'.
class PlainHost : public Host {
 public:
  std::optional<Span> join(Span, Span) override { return std::nullopt; }
};

}  // namespace quorel::tokens
