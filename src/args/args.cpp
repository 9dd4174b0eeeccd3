#include "args/args.h"

#include "syntax/parser.h"

namespace quorel::args {

syntax::Result<Args> try_parse(syntax::Parser& input) {
  Args args;
  if (!input.peek_op("?")) return args;
  input.bump(nullptr);
  // `Send` is a contextual keyword: one identifier with exactly that text.
  if (!input.peek_ident("Send")) {
    return syntax::Error::at("expected `Send`", input.error_span());
  }
  input.bump(nullptr);
  args.no_send = true;
  return args;
}

syntax::Error error() {
  return syntax::Error::at("expected #[quorel] or #[quorel(?Send)]", tokens::Span::call_site());
}

syntax::Result<Args> parse_args(const tokens::TokenStream& stream) {
  syntax::Tree scratch;
  syntax::Parser input(stream, scratch);
  syntax::Result<Args> args = try_parse(input);
  // The reader's own message is dropped: only the fixed one reaches users.
  if (!args || !input.at_end()) return error();
  return args;
}

}  // namespace quorel::args
