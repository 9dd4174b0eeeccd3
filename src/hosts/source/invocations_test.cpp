#include "hosts/source/invocations.h"

#include <gtest/gtest.h>

#include "hosts/source/lexer.h"
#include "syntax/dump.h"

namespace quorel::hosts::source {
namespace {

struct Case {
  const char* source;
  // Per invocation: `ARGS | ITEM | REPLACED TEXT`, joined by newlines.
  const char* found;
  // Per notice: `LINE:COL MESSAGE-START`, joined by newlines.
  const char* notices = "";
};

TEST(Invocations, Find) {
  const Case cases[] = {
      {"#[quorel] trait T { fn f(); } fn g() {}",
       " | trait T {fn f () ;} | #[quorel] trait T { fn f(); }"},
      {"/// d\n#[derive(X)]\n#[quorel(?Send)]\n#[other]\nimpl T for S {} const C: u8 = 1;",
       "? Send | # [doc = \" d\"] # [derive (X)] # [other] impl T for S {} | "
       "/// d\n#[derive(X)]\n#[quorel(?Send)]\n#[other]\nimpl T for S {}"},
      {"mod m { fn g() { #[quorel::quorel] trait U; } }",
       " | trait U ; | #[quorel::quorel] trait U;"},
      {"#[quorel::quorel(x)] struct S(u8); #[quorel]",
       "x | struct S (u8) ; | #[quorel::quorel(x)] struct S(u8);\n |  | #[quorel]"},
      // The item of an invocation is not searched; the next item is.
      {"#[quorel] impl A { #[quorel] fn x() {} } #[quorel] trait B {}",
       " | impl A {# [quorel] fn x () {}} | #[quorel] impl A { #[quorel] fn x() {} }\n"
       " | trait B {} | #[quorel] trait B {}"},
      // Not invocations: other paths and forms, inner attributes, macro
      // bodies, attribute arguments.
      {"#[quorel = 1] trait A {} #![quorel] #[quorelx] trait B {} #[a::quorel] trait C {} "
       "#[quorel : : quorel] trait D {} #[quorel[x]] trait E {} #[r#quorel] trait F {} "
       "#[::boxed::quorel] trait G {} #[::quorel] trait H {}",
       ""},
      {"m! { #[quorel] trait D {} } macro_rules! m { () => { #[quorel] trait E {} } }", ""},
      {"#[a(#[quorel] trait X {})] #[quorel] trait Y {}",
       " | # [a (# [quorel] trait X {})] trait Y {} | #[a(#[quorel] trait X {})] #[quorel] trait Y "
       "{}"},
      // The parser knows where an item ends: braces in its header do not
      // end it, however many.
      {"#[quorel] impl A<{ N }> for B { } fn f() {}",
       " | impl A < {N} > for B {} | #[quorel] impl A<{ N }> for B { }"},
      {"#[quorel] impl A<{1}, {2}, {3}, {4}, {5}> for B where [(); {6}]: C {} struct S;",
       " | impl A < {1} , {2} , {3} , {4} , {5} > for B where [() ; {6}] : C {} | "
       "#[quorel] impl A<{1}, {2}, {3}, {4}, {5}> for B where [(); {6}]: C {}"},
      // Nothing else is parsed: syntax the parser does not know elsewhere
      // does not matter.
      {"impl<T: [const] D> const D for C<T> { fn x() {} }\n#[quorel] impl A<{ 1 }> for B {}",
       " | impl A < {1} > for B {} | #[quorel] impl A<{ 1 }> for B {}"},
      // An item the parser cannot read ends with tokens.
      {"#[quorel] impl @ {} {}", " | impl @ {} | #[quorel] impl @ {}"},
      // Names given by `use` and `extern crate`, anywhere in the file.
      {"use quorel::{quorel as boxed, Other};\nmod m { use ::quorel as q; }\n"
       "extern crate quorel as qq;\n"
       "#[boxed(?Send)] trait A {} #[q::quorel] trait B {} #[::quorel::quorel] trait C {} "
       "#[qq::quorel] trait D {} #[::q::quorel] trait E {} #[Other] trait F {}",
       "? Send | trait A {} | #[boxed(?Send)] trait A {}\n"
       " | trait B {} | #[q::quorel] trait B {}\n"
       " | trait C {} | #[::quorel::quorel] trait C {}\n"
       " | trait D {} | #[qq::quorel] trait D {}"},
      {"use quorel::{self as krate, *}; #[krate::quorel] trait A {}",
       " | trait A {} | #[krate::quorel] trait A {}"},
      // What the file cannot tell.
      {"use quorel::*;\nuse crate::prelude::quorel as boxed;\nuse other::{quorel::X, quorel};\n"
       "#[cfg_attr(test, quorel)] trait A {}\n#[cfg_attr(all(), derive(X), quorel::quorel)] trait "
       "B {}\n"
       "#[cfg_attr(test, derive(X))] trait C {}",
       "",
       "2:1 quorel-expand cannot tell which name this `use` gives the macro\n"
       "3:1 quorel-expand cannot tell which name this `use` gives the macro\n"
       "4:1 quorel-expand does not evaluate `cfg_attr`\n"
       "5:1 quorel-expand does not evaluate `cfg_attr`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SourceHost host(c.source);
    syntax::Result<tokens::TokenStream> file = lex(host);
    ASSERT_TRUE(file.ok());
    std::vector<Notice> notices;
    MacroNames names = MacroNames::of_file(*file, notices);
    std::string found;
    for (const Found& each : find_invocations(*file, names, notices)) {
      const Invocation& inv = each.invocation;
      if (!found.empty()) found += '\n';
      size_t begin = host.location(inv.first).begin;
      size_t end = host.location(inv.last).end;
      found += syntax::dump_tokens(inv.args) + " | " + syntax::dump_tokens(inv.item) + " | " +
               std::string(host.text().substr(begin, end - begin));
    }
    EXPECT_EQ(found, c.found);
    std::string noted;
    for (const Notice& notice : notices) {
      if (!noted.empty()) noted += '\n';
      const Location& at = host.location(notice.at);
      noted += std::to_string(at.line) + ":" + std::to_string(at.column) + " " +
               notice.message.substr(0, notice.message.find(';'));
      noted = noted.substr(0, noted.find(", so"));
    }
    EXPECT_EQ(noted, c.notices);
  }
}

}  // namespace
}  // namespace quorel::hosts::source
