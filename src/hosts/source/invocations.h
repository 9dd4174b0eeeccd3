// Finding the items of a source file that invoke the macro.
//
// An invocation is an outer attribute whose path names the macro, bare or
// with parenthesized arguments, at any depth of the token trees (module,
// function and impl bodies; not inside macro invocations, macro_rules bodies
// or attribute arguments). The paths that name it are `quorel`,
// `quorel::quorel`, `::quorel::quorel`, and the names that `use`
// declarations of the file give it (`use quorel::quorel as boxed;`,
// `use quorel as q;` then `q::quorel`).
//
// The item an invocation carries runs from the first attribute of its
// attribute list to its end as the parser reads it, so braces in its header
// do not end it; an item the parser cannot read ends at the first brace
// group at its level or the first `;`, whichever comes first (the end of the
// enclosing stream if neither does). Nothing else of the file is parsed, so
// syntax the parser does not know elsewhere does not matter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/span.h"
#include "tokens/token.h"

namespace quorel::hosts::source {

struct Invocation {
  tokens::TokenStream args;  // inside the attribute's parentheses
  tokens::TokenStream item;  // the item, its other attributes included, the invoking one removed
  tokens::Span hash;         // the invoking attribute's `#`
  tokens::Span bracket;      // and its bracket group (whole span)
  tokens::Span first;        // the first tree of the item, attributes included
  tokens::Span last;         // the last tree of the item (whole span of a group)
  // The item is trees [start, end] of the stream it was found in.
  size_t start = 0;
  size_t end = 0;
};

// Something the search cannot decide from this file alone.
struct Notice {
  std::string message;
  tokens::Span at;
};

// The attribute paths that name the macro in one file.
class MacroNames {
 public:
  // `quorel` and the `quorel` crate only.
  MacroNames();
  // Also the names the file's `use` and `extern crate` declarations give the
  // macro or the crate. Each declaration that mentions `quorel` in a way
  // this cannot follow is noted.
  static MacroNames of_file(const tokens::TokenStream& file, std::vector<Notice>& notices);

  // The contents of `#[...]` when its path names the macro: the arguments
  // (empty when there are none), else nothing.
  std::optional<tokens::TokenStream> arguments(const tokens::TokenStream& attribute) const;
  // True when the contents of `#[...]` are a `cfg_attr` that applies the
  // macro under some condition.
  bool is_conditional(const tokens::TokenStream& attribute) const;

 private:
  bool names_macro(std::string_view name) const;
  bool names_crate(std::string_view name) const;

  std::vector<std::string_view> macros_;
  std::vector<std::string_view> crates_;
};

// True when the group at `s[group]` holds tokens that are not Rust items yet:
// a macro invocation's or macro_rules body, or an attribute's contents.
bool is_macro_body(const tokens::TokenStream& s, size_t group);

// The invocation whose attribute starts at `s[hash]`, if it is one.
std::optional<Invocation> invocation_at(const tokens::TokenStream& s, size_t hash,
                                        const MacroNames& names);

// True when `s[hash]` starts a `cfg_attr` that may apply the macro, which
// the search cannot evaluate; `conditional_notice` says so.
bool is_conditional_invocation(const tokens::TokenStream& s, size_t hash, const MacroNames& names);
Notice conditional_notice(tokens::Span at);

// Every invocation of `file` in source order, each with the stream it was
// found in. Items inside an invoking item are left to its expansion. Each
// `cfg_attr` that may apply the macro is noted in `notices`.
struct Found {
  const tokens::TokenStream* stream;
  Invocation invocation;
};
std::vector<Found> find_invocations(const tokens::TokenStream& file, const MacroNames& names,
                                    std::vector<Notice>& notices);

}  // namespace quorel::hosts::source
