// Spans: where a token came from and which hygiene it resolves with.
//
// A span is a plain value of two host-table indices, so copying one costs
// nothing and no table lookup happens in the core. `location` says where the
// token points (an index into the host's location table, or the call site);
// `hygiene` says whose name resolution it uses (an index of an input span
// whose hygiene is borrowed, or one of the two fixed hygienes).
#pragma once

#include <cstdint>

namespace quorel::tokens {

struct Span {
  // Reserved indices. Everything below them is a host-table index.
  static constexpr uint32_t kCallSite = 0xFFFFFFFFu;
  static constexpr uint32_t kMixedSite = 0xFFFFFFFEu;

  uint32_t location = kCallSite;
  uint32_t hygiene = kCallSite;

  // The span of the invoking attribute with call-site hygiene.
  static constexpr Span call_site() { return Span{kCallSite, kCallSite}; }
  // The call-site location with mixed-site (macro_rules-like) hygiene.
  static constexpr Span mixed_site() { return Span{kCallSite, kMixedSite}; }
  // An input span: a host-table entry that carries its own hygiene.
  static constexpr Span input(uint32_t index) { return Span{index, index}; }

  // The location of `where` with the hygiene of `self`.
  constexpr Span located_at(Span where) const { return Span{where.location, hygiene}; }

  constexpr bool is_call_site() const { return location == kCallSite && hygiene == kCallSite; }

  friend constexpr bool operator==(Span a, Span b) {
    return a.location == b.location && a.hygiene == b.hygiene;
  }
};

}  // namespace quorel::tokens
