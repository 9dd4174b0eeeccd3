// Where generated tokens point: the spans users see in diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/source/lexer.h"
#include "lib/quorel.h"

namespace quorel {
namespace {

using hosts::source::Hygiene;
using hosts::source::SourceHost;

struct Flat {
  std::string text;
  uint32_t line, column;
  Hygiene hygiene;
};

// Walks depth first, so a group's entry comes just before those of its contents. Delimiters get no
// entries of their own.
void flatten(const tokens::TokenStream& stream, const SourceHost& host, std::vector<Flat>& out) {
  for (const tokens::TokenTree& t : stream) {
    auto add = [&](std::string text, tokens::Span span) {
      const auto& loc = host.location(span);
      out.push_back(Flat{std::move(text), loc.line, loc.column, host.hygiene(span)});
    };
    if (t.is_group()) {
      add("group", t.span());
      flatten(t.stream(), host, out);
    } else if (t.is_punct()) {
      add(std::string(1, t.ch()), t.span());
    } else {
      add(std::string(t.text()), t.span());
    }
  }
}

// Expands `item` (its first line is the attribute `#[quorel]`, which is the
// call site) and lists every output token with its position.
std::vector<Flat> expand_flat(const std::string& item, const std::string& args = "") {
  SourceHost args_host(args);
  SourceHost host(item);
  auto arg_tokens = hosts::source::lex(args_host);
  auto all = hosts::source::lex(host);
  EXPECT_TRUE(arg_tokens.ok() && all.ok());
  // Drop the attribute (`#` and its bracket group) and make it the call site.
  std::vector<tokens::TokenTree> trees = all->to_vector();
  host.set_call_site(trees[0].span());
  trees.erase(trees.begin(), trees.begin() + 2);
  Expansion out = expand_attribute(*arg_tokens, tokens::TokenStream(std::move(trees)), host);
  std::vector<Flat> flat;
  flatten(out.tokens, host, flat);
  return flat;
}

// The `nth` token with this text.
const Flat& find(const std::vector<Flat>& flat, const std::string& text, int nth = 0) {
  for (const Flat& f : flat) {
    // `nth` drops only when the text matches: with 1, the first match leaves 0 and the second is
    // returned.
    if (f.text == text && nth-- == 0) return f;
  }
  // Static, because the function returns a reference. ADD_FAILURE lets the test go on, so the
  // caller still compares this entry.
  static const Flat none{"<missing>", 0, 0, Hygiene::User};
  ADD_FAILURE() << "no token " << text;
  return none;
}

void expect_at(const Flat& f, uint32_t line, uint32_t column, Hygiene hygiene, const char* what) {
  EXPECT_EQ(f.line, line) << what;
  EXPECT_EQ(f.column, column) << what;
  EXPECT_EQ(f.hygiene, hygiene) << what;
}

// Where the `nth` output token with `text` must point.
struct At {
  const char* text;
  // Counts from 0 in output order, so a change that emits the same text earlier shifts it.
  int nth;
  uint32_t line, column;
  Hygiene hygiene;
  const char* what;
};

// Expands `source` and checks each token of `expected`.
void expect_spans(const std::string& source, const std::vector<At>& expected) {
  std::vector<Flat> flat = expand_flat(source);
  for (const At& at : expected) {
    expect_at(find(flat, at.text, at.nth), at.line, at.column, at.hygiene, at.what);
  }
}

// `__arg1` has index 1 because the receiver takes position 0. T's predicate comes before that of
// `'life0` because the function's own parameters are bounded before the elided lifetimes are
// added.
TEST(Spans, Signature) {
  std::string source =
      "#[quorel]\n"
      "trait Tr {\n"
      "    async fn f<T: Clone>(&self, (a, b): (u8, u8), x: impl Send);\n"
      "}\n";
  expect_spans(source,
               {
                   {"#", 0, 1, 1, Hygiene::CallSite, "lint attribute"},
                   {"fn", 0, 3, 5, Hygiene::User, "`fn` takes the place of `async`"},
                   {"<", 0, 3, 15, Hygiene::User, "`<` exists already"},
                   {"life0", 0, 3, 26, Hygiene::User, "'life0 at its `&`"},
                   {"quorel", 0, 1, 1, Hygiene::CallSite, "the 'quorel parameter"},
                   {"__arg1", 0, 3, 33, Hygiene::MixedSite, "__arg1 at its pattern"},
                   {"quorel", 1, 3, 54, Hygiene::User, "'quorel bound at `impl`"},
                   {"quorel", 2, 1, 1, Hygiene::CallSite, "the future's bound"},
                   // `T: 'quorel + Clone`: the generated `:`, `'quorel` and `+` at T's colon.
                   {"quorel", 3, 3, 17, Hygiene::User, "'quorel of T's predicate"},
                   // `'life0: 'quorel`: its `:` and `'quorel` at the `&`.
                   {"quorel", 4, 3, 26, Hygiene::User, "'quorel of 'life0's predicate"},
                   {"Pin", 0, 1, 1, Hygiene::CallSite, "return type template"},
               });
}

// The first `Box` is in the return type, so the wrapper's is number 1. The wrapper's `async` is
// number 0 because `fn` has replaced the signature's.
TEST(Spans, NewAngleBracketsAndBody) {
  std::string source =
      "#[quorel]\n"
      "impl Tr for X {\n"
      "    async fn go(&mut self) { self.n += 1; }\n"
      "}\n";
  expect_spans(source, {
                           {"<", 0, 3, 14, Hygiene::User, "new `<` at the name"},
                           {">", 0, 3, 16, Hygiene::User, "new `>` at the parameter list"},
                           {"Box", 1, 3, 5, Hygiene::User, "wrapper at `async`"},
                           {"async", 0, 3, 5, Hygiene::User, "wrapper's async"},
                           {"__self", 0, 3, 22, Hygiene::User, "__self at the receiver's self"},
                           {"self", 0, 3, 22, Hygiene::User, "moved receiver"},
                           {"__self", 1, 3, 30, Hygiene::User, "renamed self in the body"},
                           {"let", 0, 1, 1, Hygiene::CallSite, "rebinding"},
                       });
}

// `__arg0` number 3 is the one in `let (ref mut n, _) = __arg0;`, after one in the signature and
// two in the statement that moves the argument.
TEST(Spans, BindingFromTheArgumentAndObjectBounds) {
  std::string source =
      "#[quorel]\n"
      "impl Tr for X {\n"
      "    async fn f((ref mut n, _): (u8, G), x: Box<dyn Tr + '_>) {}\n"
      "}\n";
  expect_spans(source,
               {
                   {"life0", 0, 3, 57, Hygiene::User, "'life0 at the object's `'_`"},
                   // The signature's `mut __arg0`, then the body's `let mut __arg0 = __arg0;`.
                   {"mut", 1, 3, 21, Hygiene::User, "`mut` of the moved argument"},
                   {"__arg0", 3, 3, 16, Hygiene::MixedSite, "argument the pattern reads"},
               });
}

// Errors arrive as a `compile_error` token in the output, so the same lookup finds them. The
// temporary list lives until the full expression ends, which keeps the reference from `find` valid
// during the check.
TEST(Spans, Errors) {
  expect_at(find(expand_flat("#[quorel]\nstruct S;\n"), "compile_error"), 2, 1, Hygiene::User,
            "lookahead error at `struct`");
  expect_at(find(expand_flat("#[quorel]\nimpl X {}\n"), "compile_error"), 1, 1, Hygiene::CallSite,
            "inherent impl at the attribute");
  expect_at(find(expand_flat("#[quorel]\ntrait T {}\n", "Send"), "compile_error"), 1, 1,
            Hygiene::CallSite, "argument error at the attribute");
}

}  // namespace
}  // namespace quorel
