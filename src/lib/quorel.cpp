#include "lib/quorel.h"

#include "args/args.h"
#include "expand/expand.h"
#include "lib/compile_error.h"
#include "parse/item.h"
#include "syntax/printer.h"

namespace quorel {

namespace {

class StreamWriter final : public ExpansionWriter {
 public:
  explicit StreamWriter(tokens::TokenStream& out) : out_(out) {}
  void write_item(const syntax::Node& item) override { out_ = syntax::print(item); }
  void write_tokens(const tokens::TokenStream& tokens) override { out_ = tokens; }

 private:
  tokens::TokenStream& out_;
};

}  // namespace

std::optional<syntax::Error> expand_attribute_into(const tokens::TokenStream& args,
                                                   const tokens::TokenStream& input,
                                                   tokens::Host& host, ExpansionWriter& out) {
  syntax::Result<args::Args> parsed_args = args::parse_args(args);
  if (!parsed_args) {
    out.write_tokens(compile_error_tokens(parsed_args.error(), host));
    return parsed_args.error();
  }
  syntax::Result<parse::Item> item = parse::read_item(input);
  if (!item) {
    out.write_tokens(compile_error_tokens(item.error(), host));
    return item.error();
  }
  expand::expand(*item, parsed_args->no_send, host);
  out.write_item(*item->node);
  return std::nullopt;
}

Expansion expand_attribute(const tokens::TokenStream& args, const tokens::TokenStream& input,
                           tokens::Host& host) {
  Expansion expansion;
  StreamWriter writer(expansion.tokens);
  expansion.error = expand_attribute_into(args, input, host, writer);
  return expansion;
}

}  // namespace quorel
