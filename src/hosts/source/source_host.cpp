/*
 * Hands out spans as indices into a growing table and resolves them back to ranges and hygiene. A
 * span carries one index for its location and one for its hygiene, so the two can come from
 * different entries. Entries are not removed, so an index keeps its meaning as long as the host
 * lives.
 */
#include "hosts/source/source_host.h"

#include <algorithm>

#include "syntax/error.h"

namespace quorel::hosts::source {

using tokens::Span;

Span SourceHost::add_input(const Location& location) {
  // The two largest indices are reserved for the call and mixed sites.
  if (entries_.size() >= Span::kMixedSite) syntax::internal_error("location table is full");
  auto index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(Entry{location, Hygiene::User});
  return Span::input(index);
}

// Ranges [10, 12) and [0, 9) join to [0, 12), with the line and column of the one that starts
// first. A full table gives nullopt here, where add_input raises an internal error.
std::optional<Span> SourceHost::join(Span first, Span last) {
  const Location a = location(first);
  const Location b = location(last);
  const Location& start = a.begin <= b.begin ? a : b;
  Location joined{start.begin, std::max(a.end, b.end), start.line, start.column};
  if (entries_.size() >= Span::kMixedSite) return std::nullopt;
  auto index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(Entry{joined, hygiene(first)});
  return Span{index, first.hygiene};
}

// The reserved indices lie past the table's end, so they fall through to the call site. The
// reference holds only until the next entry is added, which may move the table.
const Location& SourceHost::location(Span span) const {
  if (span.location < entries_.size()) return entries_[span.location].location;
  return call_site_;
}

std::string_view SourceHost::text_of(Span span) const {
  const Location& at = location(span);
  return std::string_view(text_).substr(at.begin, at.end - at.begin);
}

Hygiene SourceHost::hygiene(Span span) const {
  if (span.hygiene == Span::kCallSite) return Hygiene::CallSite;
  if (span.hygiene == Span::kMixedSite) return Hygiene::MixedSite;
  if (span.hygiene < entries_.size()) return entries_[span.hygiene].hygiene;
  return Hygiene::User;
}

std::string_view SourceHost::hygiene_name(Hygiene hygiene) {
  switch (hygiene) {
    case Hygiene::User:
      return "user";
    case Hygiene::CallSite:
      return "call-site";
    case Hygiene::MixedSite:
      return "mixed-site";
  }
  return "user";
}

}  // namespace quorel::hosts::source
