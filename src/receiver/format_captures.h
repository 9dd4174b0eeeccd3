// `self` named inside a format string: `{self}`, `{self:?}`, `{:>self$}`.
// The formatting macros capture such a name from the string itself, so no
// token rename reaches it; the string literal has to be rewritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorel::receiver {

// `literal`, the source text of a string literal (`"..."`, `r"..."`,
// `r#"..."#`, escapes and line continuations included), with every `self`
// that its format string names renamed `__self`: the argument of a
// placeholder (`{self}`, `{self:?}`) and a width or precision parameter
// (`{:self$}`, `{:.self$}`). Nothing when it names none, which is decided
// without allocating; nothing either for other literals and for a string
// that is not a well-formed format string, which the compiler then reports
// on the literal as written. Only the names change: the literal keeps its
// kind, hashes and every other character.
std::optional<std::string> rename_self_captures(std::string_view literal);

}  // namespace quorel::receiver
