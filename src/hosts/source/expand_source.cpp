/*
 * Rewrites a source text with its macro items expanded, and lists a stream's tokens with their
 * places and hygiene. expand_source lexes the text, gathers the names the macro goes by, finds the
 * invoking items and hands them in turn to a SourceExpander. That runs the callback, pins the new
 * tokens to the invocation and searches them for further invocations, with expand and
 * expand_within calling one another. The host's call site is shared state that changes on the way,
 * so it is set before the callback runs and what depends on it is resolved before a nested
 * expansion starts.
 */
#include "hosts/source/expand_source.h"

#include "hosts/source/invocations.h"
#include "hosts/source/layout_tokens.h"
#include "hosts/source/lexer.h"

namespace quorel::hosts::source {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The spaces and tabs that start the line holding `at`.
std::string_view indent_of_line(std::string_view text, size_t at) {
  // The search starts one before `at`, and 0 is handled apart because `at - 1` would wrap. In "a\n
  // #[x]" with `at` 4, the break is at 1, the line starts at 2 and the result is two spaces.
  size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
  line = line == std::string_view::npos || at == 0 ? 0 : line + 1;
  size_t end = line;
  while (end < at && (text[end] == ' ' || text[end] == '\t')) ++end;
  return text.substr(line, end - line);
}

// `stream` with call-site and mixed-site locations made concrete, so that
// they keep pointing at this invocation's attribute once another expansion
// sets a new call site. Recursion follows the groups of an expansion, which
// the lexer's and the parser's nesting limits keep shallow.
TokenStream locate_at(const TokenStream& stream, Span call_site) {
  // Replaces the location but keeps the hygiene, so a mixed-site token stays mixed-site.
  auto place = [&](Span span) {
    return span.location == Span::kCallSite ? Span{call_site.location, span.hygiene} : span;
  };
  std::vector<TokenTree> trees;
  trees.reserve(stream.size());
  for (const TokenTree& tree : stream) {
    if (tree.is_group()) {
      trees.push_back(TokenTree::group(tree.delimiter(), locate_at(tree.stream(), call_site),
                                       place(tree.span_open()), place(tree.span_close()),
                                       place(tree.span())));
    } else {
      trees.push_back(tree.with_span(place(tree.span())));
    }
  }
  return TokenStream(std::move(trees));
}

class SourceExpander {
 public:
  SourceExpander(SourceHost& host, const Expander& expand, const MacroNames& names,
                 SourceExpansion& result)
      : host_(host), expand_(expand), names_(names), result_(result) {}

  // The expansion of the invocation found in `stream`, with the invocations
  // in it expanded too; `depth` counts this one.
  TokenStream expand(const TokenStream& stream, const Invocation& invocation, Span call_site,
                     int depth) {
    // The outermost invocation has depth 1, so 128 nested expansions run and the 129th is refused.
    // Its trees are returned as they stand and not searched, which ends the recursion; `end` is
    // inclusive, hence the + 1.
    if (depth > kMaxExpansionDepth) {
      result_.errors.push_back(Diagnostic{"recursion limit reached while expanding `#[quorel]`",
                                          host_.location(call_site)});
      std::vector<TokenTree> as_written(stream.begin() + invocation.start,
                                        stream.begin() + invocation.end + 1);
      return TokenStream(std::move(as_written));
    }
    host_.set_call_site(call_site);
    Expansion expansion = expand_(invocation.args, invocation.item, host_);
    if (expansion.error) {
      // An error does not stop the expansion: its tokens are still used. The location is resolved
      // here because a nested expansion will change the host's call site, to which the error's
      // span may refer.
      result_.errors.push_back(
          Diagnostic{expansion.error->message, host_.location(expansion.error->first)});
    }
    return expand_within(locate_at(expansion.tokens, call_site), depth + 1);
  }

  Span call_site_of(const Invocation& invocation) {
    return host_.join(invocation.hash, invocation.bracket).value_or(invocation.hash);
  }

  void notice(const Notice& notice) {
    for (const Diagnostic& known : result_.notices) {
      if (known.message == notice.message) return;
    }
    result_.notices.push_back(Diagnostic{notice.message, host_.location(notice.at)});
  }

 private:
  // `stream` with every invocation in it expanded; `stream` itself when it
  // has none.
  TokenStream expand_within(const TokenStream& stream, int depth) {
    std::vector<TokenTree> out;
    size_t copied = 0;
    bool changed = false;
    // Copies the trees from `copied` up to but not including `end`. It first runs when something
    // has to be replaced, so a stream without invocations is never rebuilt.
    auto copy_to = [&](size_t end) {
      if (end < copied) syntax::internal_error("invocations overlap");
      out.insert(out.end(), stream.begin() + copied, stream.begin() + end);
      copied = end;
      changed = true;
    };
    for (size_t i = 0; i < stream.size(); ++i) {
      if (std::optional<Invocation> invocation = invocation_at(stream, i, names_)) {
        // The item may start before `i`, at attributes ahead of the invoking one; they were passed
        // over but not yet copied, so the expansion replaces them too. With an item at trees 3 to
        // 7, trees 0 to 2 are copied here, and `copied` and the next `i` become 8.
        copy_to(invocation->start);
        TokenStream expanded = expand(stream, *invocation, call_site_of(*invocation), depth);
        out.insert(out.end(), expanded.begin(), expanded.end());
        i = invocation->end;
        copied = i + 1;
        continue;
      }
      if (is_conditional_invocation(stream, i, names_)) {
        notice(conditional_notice(stream[i].span()));
      }
      const TokenTree& tree = stream[i];
      if (!tree.is_group() || is_macro_body(stream, i)) continue;
      // Going into a group does not add to depth, which counts expansions. An unchanged stream
      // comes back with the same storage, and that is the sign that the group can be kept as it
      // is.
      TokenStream inner = expand_within(tree.stream(), depth);
      if (inner.same_storage(tree.stream())) continue;
      copy_to(i);
      out.push_back(TokenTree::group(tree.delimiter(), std::move(inner), tree.span_open(),
                                     tree.span_close(), tree.span()));
      copied = i + 1;
    }
    if (!changed) return stream;
    copy_to(stream.size());
    return TokenStream(std::move(out));
  }

  SourceHost& host_;
  const Expander& expand_;
  const MacroNames& names_;
  SourceExpansion& result_;
};

}  // namespace

syntax::Result<SourceExpansion> expand_source(SourceHost& host, const Expander& expand) {
  syntax::Result<TokenStream> file = lex(host);
  if (!file) return file.error();
  std::string_view text = host.text();
  SourceExpansion result;
  result.text.reserve(text.size());
  std::vector<Notice> notices;
  MacroNames names = MacroNames::of_file(*file, notices);
  std::vector<Found> found = find_invocations(*file, names, notices);
  SourceExpander expander(host, expand, names, result);
  for (const Notice& notice : notices) expander.notice(notice);
  size_t copied = 0;
  for (const Found& each : found) {
    const Invocation& invocation = each.invocation;
    Span call_site = expander.call_site_of(invocation);
    result.call_sites.push_back(call_site);
    TokenStream tokens = expander.expand(*each.stream, invocation, call_site, 1);
    // Byte offsets in the original text, as `copied` is. They come from the file's own tokens, so
    // the call sites set during expansion do not affect them.
    size_t begin = host.location(invocation.first).begin;
    size_t end = host.location(invocation.last).end;
    if (begin < copied || end < begin) syntax::internal_error("invocations overlap");
    result.text.append(text.substr(copied, begin - copied));
    // The expansion may start or end with a token that would glue to its
    // neighbour in the file (`mu///d` becomes `mu#[doc = "d"]`, and `mu#` is
    // a reserved prefix): keep them apart.
    if (begin > 0 && !is_space(text[begin - 1])) result.text += ' ';
    layout_tokens(tokens, host, indent_of_line(text, begin), result.text);
    if (end < text.size() && !is_space(text[end])) result.text += ' ';
    copied = end;
    result.items.push_back(std::move(tokens));
  }
  // With no invocation found, `copied` is still 0 and the text comes out unchanged.
  result.text.append(text.substr(copied));
  return result;
}

namespace {

const char* open_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "(";
    case Delimiter::Brace:
      return "{";
    case Delimiter::Bracket:
      return "[";
    case Delimiter::None:
      return "«";
  }
  return "";
}

const char* close_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ")";
    case Delimiter::Brace:
      return "}";
    case Delimiter::Bracket:
      return "]";
    case Delimiter::None:
      return "»";
  }
  return "";
}

void list_line(std::string_view token, Span span, const SourceHost& host, std::string& out) {
  const Location& at = host.location(span);
  out += token;
  out += ' ';
  out += std::to_string(at.line);
  out += ':';
  out += std::to_string(at.column);
  out += ' ';
  out += SourceHost::hygiene_name(host.hygiene(span));
  out += '\n';
}

}  // namespace

// Walks the groups with its own stack instead of recursion. An open delimiter is listed when the
// group is met and the close one when its frame runs out, so `f(x)` gives f, (, x and ) on four
// lines.
std::string list_spans(const TokenStream& stream, const SourceHost& host) {
  std::string out;
  struct Frame {
    const TokenTree* group;  // null for the top level
    const TokenStream* stream;
    size_t next;
  };
  std::vector<Frame> stack{{nullptr, &stream, 0}};
  std::string token;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.stream->size()) {
      if (frame.group) {
        list_line(close_text(frame.group->delimiter()), frame.group->span_close(), host, out);
      }
      stack.pop_back();
      continue;
    }
    // The frame advances before the switch because push_back may move the frames and leave `frame`
    // dangling; `tree` refers into the stream, not the stack, and stays valid.
    const TokenTree& tree = (*frame.stream)[frame.next++];
    switch (tree.kind()) {
      case TokenKind::Group:
        list_line(open_text(tree.delimiter()), tree.span_open(), host, out);
        stack.push_back({&tree, &tree.stream(), 0});
        break;
      case TokenKind::Ident:
        token = tree.raw() ? "r#" : "";
        token += tree.text();
        list_line(token, tree.span(), host, out);
        break;
      case TokenKind::Punct: {
        char ch = tree.ch();
        list_line(std::string_view(&ch, 1), tree.span(), host, out);
        break;
      }
      case TokenKind::Literal:
        list_line(tree.text(), tree.span(), host, out);
        break;
    }
  }
  return out;
}

}  // namespace quorel::hosts::source
