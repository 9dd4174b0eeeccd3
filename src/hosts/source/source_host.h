// The host of `quorel-expand`: one Rust source file and the spans into it.
//
// The host owns the source text (tokens keep views of it) and a location
// table. Every input token gets an entry of its own (Span::input(index));
// joining adds an entry covering both ends. Call-site and mixed-site spans
// point at the invoking attribute, which the caller sets per expansion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/host.h"
#include "tokens/span.h"

namespace quorel::hosts::source {

struct Location {
  uint32_t begin = 0;  // byte range [begin, end) of the source text
  uint32_t end = 0;
  uint32_t line = 1;    // 1-based
  uint32_t column = 1;  // 1-based, counted in characters
};

enum class Hygiene : uint8_t { User, CallSite, MixedSite };

class SourceHost : public tokens::Host {
 public:
  explicit SourceHost(std::string text) : text_(std::move(text)) {}
  SourceHost(const SourceHost&) = delete;
  SourceHost& operator=(const SourceHost&) = delete;

  std::string_view text() const { return text_; }

  // A new entry with the hygiene of the input itself.
  tokens::Span add_input(const Location& location);

  // A new entry from the start of the earlier location to the end of the
  // later one, with the hygiene of `first`.
  std::optional<tokens::Span> join(tokens::Span first, tokens::Span last) override;

  // Where call-site and mixed-site locations point from now on.
  void set_call_site(tokens::Span span) { call_site_ = location(span); }

  // The location a span points at; call-site locations resolve to the one
  // last set (the start of the text before any was set).
  const Location& location(tokens::Span span) const;
  // The text a span covers.
  std::string_view text_of(tokens::Span span) const;

  Hygiene hygiene(tokens::Span span) const;
  // "user", "call-site" or "mixed-site".
  static std::string_view hygiene_name(Hygiene hygiene);

  size_t location_count() const { return entries_.size(); }

 private:
  struct Entry {
    Location location;
    Hygiene hygiene;
  };

  std::string text_;
  std::vector<Entry> entries_;
  Location call_site_;
};

}  // namespace quorel::hosts::source
