/*
 * Finds a macro call's format string in two steps: the macro's name gives the number of the
 * argument that holds it, and a scan over the body's top-level commas turns that number into a
 * token index.
 */
#include "receiver/format_macros.h"

namespace quorel::receiver {

size_t format_string_argument(std::string_view name) {
  struct Macro {
    std::string_view name;
    size_t argument;
  };
  static constexpr Macro kMacros[] = {
      {"format", 0},        {"format_args", 0},     {"print", 0},
      {"println", 0},       {"eprint", 0},          {"eprintln", 0},
      {"panic", 0},         {"unreachable", 0},     {"todo", 0},
      {"unimplemented", 0}, {"write", 1},           {"writeln", 1},
      {"assert", 1},        {"debug_assert", 1},    {"assert_eq", 2},
      {"assert_ne", 2},     {"debug_assert_eq", 2}, {"debug_assert_ne", 2},
  };
  if (name.size() < 4 || name.size() > 15) return kNoFormatString;  // shorter or longer than all
  for (const Macro& m : kMacros) {
    if (m.name == name) return m.argument;
  }
  return kNoFormatString;
}

size_t format_string_position(const tokens::TokenStream& body, size_t argument) {
  size_t current = 0;
  size_t start = 0;
  size_t angle_depth = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    const tokens::TokenTree& t = body[i];
    if (!t.is_punct()) continue;
    const tokens::TokenTree* before = i > 0 ? &body[i - 1] : nullptr;
    if (t.is_punct('<')) {
      // Generic arguments open where no operand precedes: after `::`, another
      // operator, or at an argument's start. After an operand it is `<`.
      if (angle_depth > 0 || before == nullptr || before->is_punct()) ++angle_depth;
    } else if (t.is_punct('>')) {
      // The `>` of `->` or `=>` closes no generic list, so `f::<fn(A) -> B, C>()` is still at
      // depth 1 at its comma.
      const bool arrow =
          before != nullptr && before->joint() && (before->is_punct('-') || before->is_punct('='));
      if (angle_depth > 0 && !arrow) --angle_depth;
    } else if (t.is_punct(',') && angle_depth == 0) {
      if (current == argument) break;
      ++current;
      start = i + 1;
    }
  }
  // A trailing comma starts no argument: for `"{}",` and argument 1, the scan ends with start 2
  // and size 2.
  if (current != argument || start >= body.size()) return kNoFormatString;
  const bool alone = start + 1 == body.size() || body[start + 1].is_punct(',');
  return alone ? start : kNoFormatString;
}

}  // namespace quorel::receiver
