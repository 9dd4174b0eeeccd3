#include "hosts/source/expand_source.h"

#include "hosts/source/invocations.h"
#include "hosts/source/lexer.h"
#include "hosts/source/print_tokens.h"

namespace quorel::hosts::source {

using tokens::Delimiter;
using tokens::Span;
using tokens::TokenKind;
using tokens::TokenStream;
using tokens::TokenTree;

namespace {
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
}  // namespace

syntax::Result<SourceExpansion> expand_source(SourceHost& host, const Expander& expand) {
  syntax::Result<TokenStream> file = lex(host);
  if (!file) return file.error();
  std::string_view text = host.text();
  SourceExpansion result;
  result.text.reserve(text.size());
  size_t copied = 0;
  for (const Invocation& invocation : find_invocations(*file)) {
    tokens::Span call_site =
        host.join(invocation.hash, invocation.bracket).value_or(invocation.hash);
    host.set_call_site(call_site);
    result.call_sites.push_back(call_site);
    Expansion expansion = expand(invocation.args, invocation.item, host);
    size_t begin = host.location(invocation.first).begin;
    size_t end = host.location(invocation.last).end;
    if (begin < copied || end < begin) syntax::internal_error("invocations overlap");
    result.text.append(text.substr(copied, begin - copied));
    // The expansion may start or end with a token that would glue to its
    // neighbour in the file (`mu///d` becomes `mu#[doc = "d"]`, and `mu#` is
    // a reserved prefix): keep them apart.
    if (begin > 0 && !is_space(text[begin - 1])) result.text += ' ';
    print_tokens(expansion.tokens, result.text);
    if (end < text.size() && !is_space(text[end])) result.text += ' ';
    copied = end;
    if (expansion.error) {
      result.errors.push_back(
          Diagnostic{expansion.error->message, host.location(expansion.error->first)});
    }
    result.items.push_back(std::move(expansion.tokens));
  }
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
