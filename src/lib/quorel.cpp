#include "lib/quorel.h"

#include <string_view>
#include <unordered_set>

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
  void open_item(const syntax::Node& item, const syntax::Node& list) override {
    printer_ = std::make_unique<syntax::ListPrinter>();
    printer_->open(item, list);
  }
  void feed_member(const syntax::Node& member) override { printer_->feed(member); }
  void close_item() override {
    out_ = printer_->close();
    printer_.reset();
  }
  void write_tokens(const tokens::TokenStream& tokens) override {
    printer_.reset();
    out_ = tokens;
  }

 private:
  tokens::TokenStream& out_;
  std::unique_ptr<syntax::ListPrinter> printer_;
};

// Reads, rewrites and writes the members one at a time, the tree rewound
// after each, so that it never holds more than the head and one member.
// Returns false when the reader stopped with an error.
bool expand_members(parse::ItemReader& reader, const args::Args& args, tokens::Host& host,
                    ExpansionWriter& out) {
  syntax::Tree& tree = reader.tree();
  syntax::Node& list = *reader.list();
  if (!reader.names_trait()) {
    // Refused once its members have been read, whose errors come first.
    const syntax::Tree::Mark mark = tree.mark();
    while (reader.next_member()) tree.rewind(mark);
    return !reader.failed();
  }
  // Every member may use the `impl Trait` associated types, wherever they
  // are declared.
  std::unordered_set<std::string_view> assoc;
  if (reader.kind() == parse::Item::Kind::Impl && reader.list_has_type_keyword()) {
    reader.look_ahead([&assoc](const syntax::Node& member) {
      expand::note_impl_trait_assoc_type(member, assoc);
    });
  }
  const expand::MemberRewriter rewriter(reader.kind(), reader.node(), args, host, &assoc);
  out.open_item(reader.node(), list);
  const syntax::Tree::Mark mark = tree.mark();
  const tokens::TokenArena::Mark made = host.made_tokens().mark();
  while (syntax::Node* member = reader.next_member()) {
    rewriter.rewrite(tree, *member);
    out.feed_member(*member);
    tree.rewind(mark);
    // The rewritten macro bodies go too, unless the answer shares them.
    host.made_tokens().rewind(made);
  }
  return !reader.failed();
}

}  // namespace

std::optional<syntax::Error> expand_attribute_into(const tokens::TokenStream& args,
                                                   const tokens::TokenStream& input,
                                                   tokens::Host& host, ExpansionWriter& out) {
  syntax::Result<args::Args> parsed_args = args::parse_args(args);
  if (!parsed_args) {
    out.write_tokens(compile_error_tokens(parsed_args.error(), host));
    return parsed_args.error();
  }
  parse::ItemReader reader(input);
  const bool read = reader.read_head() &&
                    (!reader.list() || expand_members(reader, *parsed_args, host, out)) &&
                    reader.finish();
  if (!read) {
    // Whatever the members before the error wrote is dropped.
    out.write_tokens(compile_error_tokens(reader.error(), host));
    return reader.error();
  }
  if (reader.list()) {
    out.close_item();
  } else {
    out.write_item(reader.node());
  }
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
