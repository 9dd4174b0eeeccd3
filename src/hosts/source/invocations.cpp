#include "hosts/source/invocations.h"

#include <algorithm>

#include "syntax/grammar.h"
#include "syntax/parser.h"

namespace quorel::hosts::source {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenStreamBuilder;
using tokens::TokenTree;

namespace {

constexpr std::string_view kMacro = "quorel";

bool is_outer_attribute(const TokenStream& s, size_t hash) {
  return hash + 1 < s.size() && s[hash].is_punct('#') && s[hash + 1].is_group(Delimiter::Bracket);
}

bool is_path_separator(const TokenStream& s, size_t at) {
  return at + 1 < s.size() && s[at].is_punct(':') && s[at].joint() && s[at + 1].is_punct(':');
}

// The identifiers of a path `a::b::c` (leading `::` allowed) starting at
// `s[at]`; `at` moves past it. Empty when no path starts there.
std::vector<std::string_view> read_path(const TokenStream& s, size_t& at, bool& rooted) {
  std::vector<std::string_view> segments;
  rooted = is_path_separator(s, at);
  if (rooted) at += 2;
  while (at < s.size() && s[at].is_ident() && !s[at].raw()) {
    segments.push_back(s[at].text());
    ++at;
    if (!is_path_separator(s, at) || at + 2 >= s.size() || !s[at + 2].is_ident()) break;
    at += 2;
  }
  return segments;
}

// Items end at the first `;` or brace group of their level as far as tokens
// can tell; the parser knows better when it reads them.
size_t token_end(const TokenStream& s, size_t from) {
  size_t end = from;
  while (end < s.size() && !s[end].is_group(Delimiter::Brace) && !s[end].is_punct(';')) ++end;
  return end == s.size() ? s.size() - 1 : end;
}

// Number of trees an item starting at `s[start]` spans, as the parser reads
// it within `s[start, start + length)`; nothing when it does not read one.
// `ran_out` tells that reading stopped at the end of that range.
std::optional<size_t> parsed_length(const TokenStream& s, size_t start, size_t length,
                                    bool& ran_out) {
  std::vector<TokenTree> trees(s.begin() + start, s.begin() + start + length);
  TokenStream range(std::move(trees));
  syntax::Tree tree;
  syntax::Parser parser(range, tree);
  syntax::Node* item = syntax::parse_item(parser);
  ran_out = false;
  if (!item || parser.failed()) {
    ran_out = parser.error().first.is_call_site();
    return std::nullopt;
  }
  const TokenTree* next = parser.peek_raw();
  if (!next) return length;
  if (next < range.begin() || next >= range.end()) return std::nullopt;
  return static_cast<size_t>(next - range.begin());
}

// The last tree of the item whose attributes start at `s[start]`.
size_t item_end(const TokenStream& s, size_t start, size_t after_attribute) {
  // Items longer than this are ended by tokens; no real header comes close.
  constexpr size_t kMaxParsedTrees = size_t{1} << 16;
  size_t fallback = token_end(s, after_attribute);
  size_t length = fallback - start + 1;
  while (true) {
    bool ran_out = false;
    std::optional<size_t> parsed = parsed_length(s, start, length, ran_out);
    if (parsed && *parsed > 0) return start + *parsed - 1;
    // A range cut short inside the item (a brace group in its header):
    // read further, doubling so that the work stays linear in the item.
    size_t left = s.size() - start;
    if (!ran_out || length == left || length >= kMaxParsedTrees) return fallback;
    length = std::min(left, length * 2);
  }
}

}  // namespace

MacroNames::MacroNames() : macros_{kMacro}, crates_{kMacro} {}

bool MacroNames::names_macro(std::string_view name) const {
  return std::find(macros_.begin(), macros_.end(), name) != macros_.end();
}

bool MacroNames::names_crate(std::string_view name) const {
  return std::find(crates_.begin(), crates_.end(), name) != crates_.end();
}

std::optional<TokenStream> MacroNames::arguments(const TokenStream& attribute) const {
  size_t at = 0;
  bool rooted = false;
  std::vector<std::string_view> path = read_path(attribute, at, rooted);
  bool named = false;
  if (path.size() == 1) {
    named = !rooted && names_macro(path[0]);
  } else if (path.size() == 2) {
    // `::q::quorel` names the crate only by its own name.
    named = path[1] == kMacro && (rooted ? path[0] == kMacro : names_crate(path[0]));
  }
  if (!named) return std::nullopt;
  if (at == attribute.size()) return TokenStream();
  if (at + 1 == attribute.size() && attribute[at].is_group(Delimiter::Parenthesis)) {
    return attribute[at].stream();
  }
  return std::nullopt;
}

bool MacroNames::is_conditional(const TokenStream& attribute) const {
  if (attribute.size() != 2 || !attribute[0].is_ident("cfg_attr") ||
      !attribute[1].is_group(Delimiter::Parenthesis)) {
    return false;
  }
  // `cfg_attr(predicate, attr, attr...)`: each attribute after the first
  // top-level comma.
  const TokenStream& inside = attribute[1].stream();
  size_t at = 0;
  while (at < inside.size() && !inside[at].is_punct(',')) ++at;
  while (at < inside.size()) {
    size_t begin = ++at;
    while (at < inside.size() && !inside[at].is_punct(',')) ++at;
    std::vector<TokenTree> trees(inside.begin() + begin, inside.begin() + at);
    if (arguments(TokenStream(std::move(trees)))) return true;
  }
  return false;
}

namespace {

// Reads the use trees of one `use` declaration and records what they name.
class UseReader {
 public:
  UseReader(std::vector<std::string_view>& macros, std::vector<std::string_view>& crates)
      : macros_(macros), crates_(crates) {}

  // A use tree at `s[at]` under `prefix`; `at` moves past it. False when
  // it mentions the macro's crate in a way this does not follow.
  bool tree(const TokenStream& s, size_t& at, std::vector<std::string_view> prefix) {
    bool rooted = false;
    std::vector<std::string_view> path = read_path(s, at, rooted);
    prefix.insert(prefix.end(), path.begin(), path.end());
    if (at < s.size() && is_path_separator(s, at) && !path.empty()) at += 2;
    if (at < s.size() && s[at].is_group(Delimiter::Brace)) {
      const TokenStream& inner = s[at].stream();
      ++at;
      bool followed = true;
      size_t k = 0;
      while (k < inner.size()) {
        followed = tree(inner, k, prefix) && followed;
        while (k < inner.size() && !inner[k].is_punct(',')) ++k;  // what it did not read
        ++k;
      }
      return followed;
    }
    if (at < s.size() && s[at].is_punct('*')) {
      ++at;
      return true;  // `use quorel::*` brings the name `quorel`, known already
    }
    std::string_view alias;
    if (at + 1 < s.size() && s[at].is_ident("as") && s[at + 1].is_ident()) {
      alias = s[at + 1].text();
      at += 2;
    }
    return leaf(prefix, alias);
  }

 private:
  bool leaf(const std::vector<std::string_view>& path, std::string_view alias) {
    bool mentions = std::find(path.begin(), path.end(), kMacro) != path.end();
    bool from_crate = !path.empty() && contains(crates_, path[0]);
    if (path.size() == 2 && from_crate && path[1] == kMacro) {
      add(macros_, alias.empty() ? path[1] : alias);
      return true;
    }
    if (path.size() == 1 && path[0] == kMacro) {
      if (!alias.empty()) add(crates_, alias);
      return true;
    }
    if (path.size() == 2 && from_crate && path[1] == "self") {
      if (!alias.empty()) add(crates_, alias);
      return true;
    }
    if (!mentions || (from_crate && path.size() == 2)) return true;  // another item of the crate
    // `use some::path::quorel;` brings the name `quorel`, known already; a
    // re-export of the macro under another name cannot be told from a
    // macro of that name.
    return path.back() == kMacro && alias.empty();
  }

  static bool contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  static void add(std::vector<std::string_view>& names, std::string_view name) {
    if (name != "_" && !contains(names, name)) names.push_back(name);
  }

  std::vector<std::string_view>& macros_;
  std::vector<std::string_view>& crates_;
};

}  // namespace

MacroNames MacroNames::of_file(const TokenStream& file, std::vector<Notice>& notices) {
  MacroNames names;
  UseReader reader(names.macros_, names.crates_);
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&file, 0}};
  while (!stack.empty()) {
    auto& [stream, next] = stack.back();
    const TokenStream& s = *stream;
    if (next >= s.size()) {
      stack.pop_back();
      continue;
    }
    size_t i = next++;
    if (s[i].is_group()) {
      if (!is_macro_body(s, i)) stack.push_back({&s[i].stream(), 0});
      continue;
    }
    bool is_use = s[i].is_ident("use");
    bool is_extern_crate = s[i].is_ident("extern") && i + 4 < s.size() &&
                           s[i + 1].is_ident("crate") && s[i + 2].is_ident(kMacro) &&
                           s[i + 3].is_ident("as") && s[i + 4].is_ident();
    if (is_extern_crate) {
      size_t at = i + 2;
      reader.tree(s, at, {});
      next = at;
    } else if (is_use) {
      size_t at = i + 1;
      bool followed = reader.tree(s, at, {});
      next = at;
      if (!followed) {
        notices.push_back(
            Notice{"quorel-expand cannot tell which name this `use` gives the "
                   "macro; items under that name are left as written",
                   s[i].span()});
      }
    }
  }
  return names;
}

bool is_macro_body(const TokenStream& s, size_t group) {
  if (group >= 1 && s[group - 1].is_punct('!')) return true;
  if (group >= 1 && s[group - 1].is_punct('#') && s[group].is_group(Delimiter::Bracket)) {
    return true;
  }
  return group >= 2 && s[group - 2].is_punct('!') && s[group - 1].is_ident();
}

bool is_conditional_invocation(const TokenStream& s, size_t hash, const MacroNames& names) {
  return is_outer_attribute(s, hash) && names.is_conditional(s[hash + 1].stream());
}

Notice conditional_notice(Span at) {
  return Notice{
      "quorel-expand does not evaluate `cfg_attr`, so items it puts the macro on are left as "
      "written",
      at};
}

std::optional<Invocation> invocation_at(const TokenStream& s, size_t hash,
                                        const MacroNames& names) {
  if (!is_outer_attribute(s, hash)) return std::nullopt;
  std::optional<TokenStream> args = names.arguments(s[hash + 1].stream());
  if (!args) return std::nullopt;
  size_t start = hash;
  while (start >= 2 && is_outer_attribute(s, start - 2)) start -= 2;
  size_t end = item_end(s, start, std::min(hash + 2, s.size() - 1));
  TokenStreamBuilder item;
  for (size_t k = start; k < hash; ++k) item.push(s[k]);
  for (size_t k = hash + 2; k <= end; ++k) item.push(s[k]);
  return Invocation{std::move(*args), item.finish(), s[hash].span(), s[hash + 1].span(),
                    s[start].span(),  s[end].span(), start,          end};
}

std::vector<Found> find_invocations(const TokenStream& file, const MacroNames& names,
                                    std::vector<Notice>& notices) {
  std::vector<Found> found;
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&file, 0}};
  while (!stack.empty()) {
    auto& [stream, next] = stack.back();
    const TokenStream& s = *stream;
    size_t i = next;
    if (i >= s.size()) {
      stack.pop_back();
      continue;
    }
    if (std::optional<Invocation> invocation = invocation_at(s, i, names)) {
      next = invocation->end + 1;
      found.push_back(Found{&s, std::move(*invocation)});
      continue;
    }
    next = i + 1;
    if (is_conditional_invocation(s, i, names)) notices.push_back(conditional_notice(s[i].span()));
    if (s[i].is_group() && !is_macro_body(s, i)) stack.push_back({&s[i].stream(), 0});
  }
  return found;
}

}  // namespace quorel::hosts::source
