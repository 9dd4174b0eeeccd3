// Golden expansions: the exact output for traits and impls, compared as
// token sequences (whitespace does not matter, token boundaries do).
#include <gtest/gtest.h>

#include <string>

#include "expand/tree_check_test_util.h"
#include "hosts/source/lexer.h"
#include "lib/quorel.h"
#include "syntax/dump.h"

namespace quorel {
namespace {

// Expected text goes through the same lexer and dump as the real output, so both sides of a
// comparison have one spelling. Text that does not lex fails the test and yields an empty string.
std::string tokens_of(const std::string& text) {
  hosts::source::SourceHost host(text);
  auto tokens = hosts::source::lex(host);
  EXPECT_TRUE(tokens.ok()) << text;
  return tokens.ok() ? syntax::dump_tokens(*tokens) : "";
}

// A refused input comes back as "error: " and the message instead of tokens, so tests of errors
// and of expansions compare plain strings in the same way.
std::string expand(const std::string& args, const std::string& input) {
  hosts::source::SourceHost args_host(args);
  hosts::source::SourceHost host(input);
  auto arg_tokens = hosts::source::lex(args_host);
  auto input_tokens = hosts::source::lex(host);
  EXPECT_TRUE(arg_tokens.ok() && input_tokens.ok());
  Expansion out = expand_attribute(*arg_tokens, *input_tokens, host);
  if (out.error) return "error: " + out.error->message;
  // An empty optional means the check passed; otherwise it holds the text printed below the input.
  // It runs for every accepted input, so each golden case exercises it too.
  std::optional<std::string> broken =
      expand::testing::tree_outside_layout(*arg_tokens, *input_tokens, host);
  EXPECT_FALSE(broken) << input << "\n" << broken.value_or("");
  return syntax::dump_tokens(out.tokens);
}

// Expected on a trait method without a body.
constexpr const char* kShort =
    "#[allow(elided_named_lifetimes, clippy::type_complexity, clippy::type_repetition_in_bounds)]";
// Expected on a trait method with a body and on every rewritten impl method, even one that ends in
// `;`.
constexpr const char* kLong =
    "#[allow(elided_named_lifetimes, clippy::async_yields_async, "
    "clippy::diverging_sub_expression, clippy::let_unit_value, "
    "clippy::needless_arbitrary_self_type, clippy::no_effect_underscore_binding, "
    "clippy::shadow_same, clippy::type_complexity, clippy::type_repetition_in_bounds, "
    "clippy::used_underscore_binding)]";

// Spells the rewritten return type: `fut("u32")` is the pinned box of a future with `Output =
// u32`, then Send, then `'quorel`. Pass false for `?Send`, which drops the Send bound only.
std::string fut(const std::string& out, bool send = true) {
  return "::core::pin::Pin<Box<dyn ::core::future::Future<Output = " + out + "> + " +
         (send ? "::core::marker::Send + " : "") + "'quorel>>";
}

// `expected` is ordinary Rust text, lexed before the comparison, so its spacing is free. `name`
// only labels a failure.
struct Case {
  const char* name;
  std::string args;
  std::string input;
  std::string expected;
};

// True when `fragment`'s tokens occur in `out`, followed by `next`.
bool has(const std::string& out, const std::string& fragment, const std::string& next = "") {
  // Only `fragment` is lexed. `next` is compared as it stands, so callers write it in the dump's
  // own spelling, for example " - >" for an arrow.
  std::string tokens = tokens_of(fragment);
  for (size_t at = out.find(tokens); at != std::string::npos; at = out.find(tokens, at + 1)) {
    // Anchoring the end matters for predicates: without it, a fragment ending in `'quorel` would
    // also match where further bounds follow. An empty `next` accepts any occurrence.
    if (out.compare(at + tokens.size(), next.size(), next) == 0) return true;
  }
  return false;
}

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A mismatch does not stop the loop, so one run reports all failing cases.
    EXPECT_EQ(expand(c.args, c.input), tokens_of(c.expected)) << c.name;
  }
}

TEST(Expand, WorkedExamples) {
  // These pin whole outputs. `'life0` goes to `&self` and `'life1` to `key`, with `'quorel` after
  // them and type parameters last. The `if let` on `None::<u32>` never enters its block; its
  // `return` tells inference that the future yields u32. Placeholders use the parameter's position
  // with self counted as 0, so the tuple after `self` and `n` is `__arg2`.
  run({
      {"trait method without body", "", "trait Store { async fn get(&self, key: &str) -> u32; }",
       std::string("trait Store { ") + kShort +
           " fn get<'life0, 'life1, 'quorel>(&'life0 self, key: &'life1 str) -> " + fut("u32") +
           " where 'life0: 'quorel, 'life1: 'quorel, Self: 'quorel; }"},
      {"impl method", "",
       "impl Store for Mem { async fn get(&self, key: &str) -> u32 { self.map[key] } }",
       std::string("impl Store for Mem { ") + kLong +
           " fn get<'life0, 'life1, 'quorel>(&'life0 self, key: &'life1 str) -> " + fut("u32") +
           " where 'life0: 'quorel, 'life1: 'quorel, Self: 'quorel { Box::pin(async move { "
           "if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<u32> { "
           "#[allow(unreachable_code)] return __ret; } let __self = self; "
           "let __ret: u32 = { __self.map[key] }; #[allow(unreachable_code)] __ret }) } }"},
      {"patterns under ?Send", "?Send",
       "impl Tr for X { async fn run<T: Clone>(mut self, mut n: u32, (x, mut y): (T, T)) {} }",
       std::string("impl Tr for X { ") + kLong +
           " fn run<'quorel, T>(self, n: u32, mut __arg2: (T, T)) -> " + fut("()", false) +
           " where T: 'quorel + Clone, Self: 'quorel { Box::pin(async move { "
           "let mut __self = self; let mut n = n; "
           "let (x, mut y) = { let __arg2 = __arg2; __arg2 }; let _: () = {}; }) } }"},
      {"no self, no generics", "", "trait T { async fn f(x: u8); }",
       std::string("trait T { ") + kShort + " fn f<'quorel>(x: u8) -> " + fut("()") + "; }"},
      {"no async passes through", "", "trait T { fn c(); const N: u8; }",
       "trait T { fn c(); const N: u8; }"},
      {"attributes kept in order", "", "#[doc = \"d\"] #[allow(x)] trait T {}",
       "#[doc = \"d\"] #[allow(x)] trait T {}"},
      {"trait alias has no items", "", "pub trait Alias = Send + Sync;",
       "pub trait Alias = Send + Sync;"},
  });
}

// The future captures the receiver, so a Send future needs `Self: Sync` behind `&self`, `Self:
// Send` for `self` or `&mut self`, and both behind `Arc<Self>`.
TEST(Expand, SelfPredicates) {
  struct Row {
    const char* header;
    const char* method;
    const char* where;
  };
  // The first two rows differ only in the body: without one, `Self` gets just the lifetime bound.
  // Supertraits are recognised by how they are written, so `Sync` and `std::marker::Sync` suppress
  // the added bound while `marker::Sync` does not. `Arc<Self, A>` and `Arc<Box<Self>>` do not
  // count as `Arc<Self>` and get Send only. A `where Self: Sync` on the trait is not consulted.
  const Row rows[] = {
      {"trait T", "async fn f(&self);", "where 'life0: 'quorel, Self: 'quorel"},
      {"trait T", "async fn f(&self) {}",
       "where 'life0: 'quorel, Self: ::core::marker::Sync + 'quorel"},
      {"trait T: Sync", "async fn f(&self) {}", "where 'life0: 'quorel, Self: 'quorel"},
      {"trait T: std::marker::Sync", "async fn f(&self) {}",
       "where 'life0: 'quorel, Self: 'quorel"},
      {"trait T: ::core::marker::Sync", "async fn f(&self) {}",
       "where 'life0: 'quorel, Self: 'quorel"},
      {"trait T: marker::Sync", "async fn f(&self) {}",
       "where 'life0: 'quorel, Self: ::core::marker::Sync + 'quorel"},
      {"trait T: 'static", "async fn f(&self) {}",
       "where 'life0: 'quorel, Self: ::core::marker::Sync + 'quorel"},
      {"trait T", "async fn f(self) {}", "where Self: ::core::marker::Send + 'quorel"},
      {"trait T", "async fn f(&mut self) {}",
       "where 'life0: 'quorel, Self: ::core::marker::Send + 'quorel"},
      {"trait T", "async fn f(self: Arc<Self>) {}",
       "where Self: ::core::marker::Sync + ::core::marker::Send + 'quorel"},
      {"trait T", "async fn f(self: std::sync::Arc<Self>) {}",
       "where Self: ::core::marker::Sync + ::core::marker::Send + 'quorel"},
      {"trait T", "async fn f(self: Arc<Self, A>) {}",
       "where Self: ::core::marker::Send + 'quorel"},
      {"trait T", "async fn f(self: Arc<Box<Self>>) {}",
       "where Self: ::core::marker::Send + 'quorel"},
      {"trait T", "async fn f(self: &Self) {}",
       "where 'life0: 'quorel, Self: ::core::marker::Sync + 'quorel"},
      {"trait T", "async fn f() { Self::g() }", "where Self: ::core::marker::Send + 'quorel"},
      {"trait T: Send + Sync", "async fn f(self: Arc<Self>) {}", "where Self: 'quorel"},
      {"trait T where Self: Sync", "async fn f(&self) {}",
       "where 'life0: 'quorel, Self: ::core::marker::Sync + 'quorel"},
  };
  for (const Row& r : rows) {
    std::string out = expand("", std::string(r.header) + " { " + r.method + " }");
    // The fragment starts at `where` and must be followed by the body or the semicolon, so the
    // whole clause is pinned, not just a part of it.
    EXPECT_TRUE(has(out, r.where, " {") || has(out, r.where, " ;"))
        << r.header << " / " << r.method << "\n"
        << out;
  }
  // Neither self nor Self: no predicate at all.
  EXPECT_FALSE(has(expand("", "trait T { async fn f(x: u8) {} }"), "Self:"));
  // In an impl and under ?Send only the lifetime bound remains.
  EXPECT_TRUE(has(expand("", "impl T for X { async fn f(&self) {} }"), "Self: 'quorel", " {"));
  // `?Send` must change two places together: the bound on `Self` and the Send in the future's
  // type.
  std::string no_send = expand("?Send", "trait T { async fn f(&self) {} }");
  EXPECT_TRUE(has(no_send, "Self: 'quorel", " {"));
  EXPECT_TRUE(has(no_send, fut("()", false)));
}

TEST(Expand, GenericParameterAndPredicateOrder) {
  // Cuts the signature out of the output, from `fn` up to the first semicolon. Methods given here
  // must therefore end in `;` and hold no earlier one, as an array type such as `[u8; 2]` would.
  auto sig = [](const std::string& method) {
    std::string out = expand("", "trait Tr<'t> { " + method + " }");
    size_t at = out.find("fn ");
    return out.substr(at, out.find(" ;", at) - at);
  };
  // The bound written on `T` moves into the where clause behind `'quorel`. Predicates for generic
  // parameters come first, then those for the elided lifetimes, and `Self` is last.
  EXPECT_EQ(
      sig("async fn f<T: Clone>(&self, x: &T);"),
      tokens_of("fn f<'life0, 'life1, 'quorel, T>(&'life0 self, x: &'life1 T) -> " + fut("()") +
                " where T: 'quorel + Clone, 'life0: 'quorel, 'life1: 'quorel, Self: 'quorel"));
  // Predicates the user wrote stay in front. `'b` had no bounds, yet its predicate still ends in a
  // `+`, and the comparison is by token, so the expected text needs it as well.
  EXPECT_EQ(sig("async fn f<'a: 'b, 'b>(x: &'a u8, y: &'b u8) where 'a: 'a;"),
            tokens_of("fn f<'a, 'b, 'quorel>(x: &'a u8, y: &'b u8) -> " + fut("()") +
                      " where 'a: 'a, 'a: 'quorel + 'b, 'b: 'quorel +"));
  // `T` carries a `cfg`, so its bounds stay in the parameter list; a predicate outside it would
  // name a parameter that may be compiled out. A const parameter gets no bound, and `U` keeps its
  // default while its bound goes to the where clause.
  EXPECT_EQ(
      sig("async fn f<#[cfg(x)] T: Clone, const N: usize, U = u8>(t: T);"),
      tokens_of("fn f<'quorel, #[cfg(x)] T: Clone + 'quorel, const N: usize, U = u8>(t: T) -> " +
                fut("()") + " where U: 'quorel +"));
  // A lifetime of the trait named only as an object bound is bounded too;
  // one inside a const argument is not.
  EXPECT_EQ(
      sig("async fn f(x: Box<dyn Send + 't>);"),
      tokens_of("fn f<'quorel>(x: Box<dyn Send + 't>) -> " + fut("()") + " where 't: 'quorel"));
  // With no predicate to hold, no where clause is written at all.
  EXPECT_EQ(sig("async fn f(y: A<{ size_of::<&'t u8>() }>);"),
            tokens_of("fn f<'quorel>(y: A<{ size_of::<&'t u8>() }>) -> " + fut("()")));
  // `'t` occurs in a parameter and in the return type but is bounded once, ahead of the elided
  // lifetimes. `'static` gets no predicate.
  EXPECT_EQ(sig("async fn f(&self, x: &'t u8, y: &'static u8) -> &'t str;"),
            tokens_of("fn f<'life0, 'quorel>(&'life0 self, x: &'t u8, y: &'static u8) -> " +
                      fut("&'t str") + " where 't: 'quorel, 'life0: 'quorel, Self: 'quorel"));
}

TEST(Expand, ParameterTypes) {
  struct Row {
    const char* params;
    const char* rewritten;
  };
  // Elided lifetimes are numbered from left to right across the whole list, including those inside
  // `fn(&u8)`. `impl` bounds gain `'quorel` in front, and an `impl` after `&`, `*const` or `->` is
  // put in parentheses, because a `+` there would not parse as part of the type. Parentheses
  // already written are reused, not doubled.
  const Row rows[] = {
      {"(x: impl Display)", "(x: impl 'quorel + Display)"},
      {"(x: &impl Display)", "(x: &'life0 (impl 'quorel + Display))"},
      {"(x: &mut impl Display)", "(x: &'life0 mut (impl 'quorel + Display))"},
      {"(x: &(impl Display))", "(x: &'life0 (impl 'quorel + Display))"},
      {"(x: &&impl A)", "(x: &'life0 &'life1 (impl 'quorel + A))"},
      {"(x: *const impl A)", "(x: *const (impl 'quorel + A))"},
      {"(x: fn() -> impl A)", "(x: fn() -> (impl 'quorel + A))"},
      {"(x: [impl A; N])", "(x: [impl 'quorel + A; N])"},
      {"(x: impl Into<String> + Send + 'a)", "(x: impl 'quorel + Into<String> + Send + 'a)"},
      {"(x: Box<impl Iterator<Item = impl Debug>>)",
       "(x: Box<impl 'quorel + Iterator<Item = impl 'quorel + Debug>>)"},
      {"(x: Ref<'_, T>, y: &&u8, z: fn(&u8), w: (&T, &U))",
       "(x: Ref<'life0, T>, y: &'life1 &'life2 u8, z: fn(&'life3 u8), w: (&'life4 T, &'life5 U))"},
      {"(x: Box<dyn Tr + '_>, _: u8, (a, b): &(u8, u8), ref mut m: u8, mut y: &u8)",
       "(x: Box<dyn Tr + 'life0>, __arg1: u8, (a, b): &'life1 (u8, u8), m: u8, mut y: &'life2 u8)"},
      // Object bounds are named in source order; `impl` bounds are not.
      {"(x: &(dyn Tr<&u8> + Send + '_), y: impl Tr + '_, z: Box<dyn Tr + 'static>)",
       "(x: &'life0 (dyn Tr<&'life1 u8> + Send + 'life2), y: impl 'quorel + Tr + '_, "
       "z: Box<dyn Tr + 'static>)"},
      // Nothing inside an array length or const argument.
      {"(x: [&u8; size_of::<&u8>()], y: A<{ size_of::<Ref<'_>>() }>, z: B<3>)",
       "(x: [&'life0 u8; size_of::<&u8>()], y: A<{ size_of::<Ref<'_>>() }>, z: B<3>)"},
      {"(&'_ self, (mut a, b): (u8, u8), t @ (c, d): (u8, u8))",
       "(&'life0 self, mut __arg1: (u8, u8), t: (u8, u8))"},
      // A pattern that borrows the reference itself is bound in the future;
      // one that borrows only what the reference points at stays.
      {"(ref x: &u8, ref mut y: &mut u8, ref t @ (ref a, ref b): (String, String))",
       "(x: &'life0 u8, y: &'life1 mut u8, t: (String, String))"},
      {"((ref x): &u8, (ref a, ref b): &(u8, u8), &(ref c): &u8, z @ &(ref d): &&u8)",
       "(__arg0: &'life0 u8, (ref a, ref b): &'life1 (u8, u8), &(ref c): &'life2 u8, "
       "z @ &(ref d): &'life3 &'life4 u8)"},
      {"(mut self: Box<Self>, x: &'static str) -> &str", "(self: Box<Self>, x: &'static str)"},
  };
  for (const Row& r : rows) {
    std::string out = expand("", std::string("trait T { async fn f") + r.params + "; }");
    // The arrow must follow, so the fragment covers the list to its closing parenthesis. The
    // return type is not compared, which is why the last row can have one.
    EXPECT_TRUE(has(out, r.rewritten, " - >")) << r.params << "\n" << out;
  }
}

// The lint levels and `cfg`s of a parameter govern the statements that bind
// it in the future too; an expectation is for the statement binding the
// pattern as written, so everywhere else (the signature, a statement that
// only carries the argument) `expect` reads `allow`.
TEST(Expand, ParameterAttributes) {
  // `signature` is the parameter as it appears in the rewritten list; `statements` is everything
  // the future does to bind it, empty when it binds nothing.
  struct Row {
    const char* param;
    const char* signature;
    const char* statements;
  };
  // For `ref x: &u8` there are two statements: the first only moves `x` into the future and reads
  // `allow`, the second binds the pattern and keeps `expect`. Rewriting reaches into nested
  // `cfg_attr`, so `expect(a)` two levels down becomes `allow(a)` as well.
  const Row rows[] = {
      {"#[allow(unused_variables)] x: u8", "#[allow(unused_variables)] x: u8",
       "#[allow(unused_variables)] let x = x;"},
      {"#[expect(unused_variables, reason = \"r\")] #[deny(non_snake_case)] mut x: u8",
       "#[allow(unused_variables, reason = \"r\")] #[deny(non_snake_case)] x: u8",
       "#[expect(unused_variables, reason = \"r\")] #[deny(non_snake_case)] let mut x = x;"},
      {"#[cfg_attr(all(), expect(unused_variables), cfg_attr(x, expect(a)))] #[warn(a)] "
       "#[forbid(b)] (a, b): (u8, u8)",
       "#[cfg_attr(all(), allow(unused_variables), cfg_attr(x, allow(a)))] #[warn(a)] "
       "#[forbid(b)] __arg0: (u8, u8)",
       "#[cfg_attr(all(), expect(unused_variables), cfg_attr(x, expect(a)))] #[warn(a)] "
       "#[forbid(b)] let (a, b) = { let __arg0 = __arg0; __arg0 };"},
      {"#[cfg(test)] #[expect(unused_variables)] ref x: &u8",
       "#[cfg(test)] #[allow(unused_variables)] x: &'life0 u8",
       "#[cfg(test)] #[allow(unused_variables)] let x = x; "
       "#[cfg(test)] #[expect(unused_variables)] let ref x = x;"},
      {"#[expect(unused_variables)] _: u8", "#[allow(unused_variables)] __arg0: u8",
       "#[expect(unused_variables)] let __arg0 = __arg0;"},
      // Only `cfg`, lint levels and `cfg_attr`s of nothing else are copied.
      {"#[cfg_attr(all(), allow(a), rustfmt::skip)] #[rustfmt::skip] #[cfg_attr(all(), )] "
       "#[cfg_attr(all(), cfg(test))] x: u8",
       "#[cfg_attr(all(), allow(a), rustfmt::skip)] #[rustfmt::skip] #[cfg_attr(all(), )] "
       "#[cfg_attr(all(), cfg(test))] x: u8",
       "#[cfg_attr(all(), cfg(test))] let x = x;"},
      // A parameter the future does not rebind keeps its expectation.
      {"#[expect(unused_variables)] (a, b): &(u8, u8)",
       "#[expect(unused_variables)] (a, b): &'life0 (u8, u8)", ""},
  };
  for (const Row& r : rows) {
    // The empty body is what makes the future emit its binding statements; a declaration would
    // have none.
    std::string out = expand("", std::string("impl T for X { async fn f(") + r.param + ") {} }");
    EXPECT_TRUE(has(out, std::string("(") + r.signature + ")", " - >")) << r.param << "\n" << out;
    // The fragment runs from the opening of the future to its end, so an unexpected extra
    // statement fails the row too, including the row whose `statements` is empty.
    EXPECT_TRUE(has(out, std::string("async move {") + r.statements + " let _: () = {}; }"))
        << r.param << "\n"
        << out;
  }
  // Without a body nothing takes the expectation over.
  std::string decl = expand("", "trait T { async fn f(#[expect(unused_variables)] x: u8); }");
  EXPECT_TRUE(has(decl, "(#[expect(unused_variables)] x: u8)", " - >")) << decl;
}

TEST(Expand, BodyTemplates) {
  // Returns the method's body block. The dump puts no space after an opening brace, hence the
  // search for "{Box", and the last character dropped is the brace closing the impl. When no such
  // block exists, the whole output is returned so that the failure shows it.
  auto body = [](const std::string& ctx, const std::string& method) {
    std::string out = expand("", ctx + " { " + method + " }");
    size_t at = out.find("{Box");
    return at == std::string::npos ? out : out.substr(at, out.size() - at - 1);
  };
  // A method without a return type has its body assigned to `let _: ()`, and `&mut self` is
  // rebound as `let mut __self`.
  EXPECT_EQ(
      body("impl T for X", "async fn f(&mut self) { self.n += 1; }"),
      tokens_of(
          "{ Box::pin(async move { let mut __self = self; let _: () = { __self.n += 1; }; }) }"));
  // Statements follow parameter order. `x: &str` gets none, because a plain binding of a reference
  // is not rebound. The `cfg` on `n` is copied so that the statement disappears along with the
  // parameter, while the `cfg_attr` that only adds a doc is not. `mut t @ (c, d)` is passed under
  // its own name `t`, not as a placeholder, and matched again inside.
  EXPECT_EQ(
      body(
          "impl T for X",
          "async fn f(mut self: Box<Self>, _: u8, (a, b): (u8, u8), x: &str, "
          "#[cfg(test)] n: u8, #[cfg_attr(test, doc = \"x\")] m: u8, mut t @ (c, d): (u8, u8)) {}"),
      tokens_of("{ Box::pin(async move { let mut __self = self; let __arg1 = __arg1; "
                "let (a, b) = { let __arg2 = __arg2; __arg2 }; #[cfg(test)] let n = n; "
                "let m = m; let t = t; let mut t @ (c, d) = t; let _: () = {}; }) }"));
  // Patterns that borrow from the argument or leave parts of it unbound are
  // bound from the argument moved into the future, which keeps those parts.
  EXPECT_EQ(body("impl T for X",
                 "async fn f((n, _): (u8, G), S { a, .. }: S, (ref mut m, _): (u8, G), ref x: u8, "
                 "ref mut y: u8, #[cfg(test)] ref z: u8, #[cfg(test)] [p, ..]: [u8; 2]) {}"),
            tokens_of("{ Box::pin(async move { let __arg0 = __arg0; let (n, _) = __arg0; "
                      "let __arg1 = __arg1; let S { a, .. } = __arg1; "
                      "let mut __arg2 = __arg2; let (ref mut m, _) = __arg2; "
                      "let x = x; let ref x = x; let mut y = y; let ref mut y = y; "
                      "#[cfg(test)] let z = z; #[cfg(test)] let ref z = z; "
                      "#[cfg(test)] let __arg6 = __arg6; #[cfg(test)] let [p, ..] = __arg6; "
                      "let _: () = {}; }) }"));
  // Unlike `x: &str` above, these parameters are rebound although three of them are references,
  // since `ref` borrows the parameter itself. `ref mut` needs the moved argument to be `mut`. The
  // parenthesised `(ref z)` goes through the placeholder `__arg2`, whereas `ref t @` can use `t`.
  EXPECT_EQ(
      body("impl T for X",
           "async fn f(ref x: &u8, ref mut y: &u8, (ref z): &u8, ref t @ (ref a, _): (u8, G)) "
           "{}"),
      tokens_of("{ Box::pin(async move { let x = x; let ref x = x; "
                "let mut y = y; let ref mut y = y; "
                "let __arg2 = __arg2; let (ref z) = __arg2; "
                "let t = t; let ref t @ (ref a, _) = t; let _: () = {}; }) }"));
  // A macro may bind by `ref mut`: the argument's place is mutable.
  EXPECT_EQ(body("impl T for X", "async fn f(m!(x): u8, (_, m!(y)): (u8, u8)) {}"),
            tokens_of("{ Box::pin(async move { let mut __arg0 = __arg0; let m!(x) = __arg0; "
                      "let mut __arg1 = __arg1; let (_, m!(y)) = __arg1; let _: () = {}; }) }"));
  // `impl Trait` is not allowed in the type of a `let` or in a turbofish, so both places read `_`
  // and inference supplies the type.
  EXPECT_EQ(
      body("impl T for X", "async fn f() -> impl Iterator<Item = u8> { g() }"),
      tokens_of("{ Box::pin(async move { if let ::core::option::Option::Some(__ret) = "
                "::core::option::Option::None::<_> { #[allow(unreachable_code)] return __ret; } "
                "let __ret: _ = { g() }; #[allow(unreachable_code)] __ret }) }"));
  const std::string with_assoc = "impl T for X { type Fut = impl Future<Output = u8>; ";
  // A return type naming such an associated type gets neither `__ret` nor the `if let` before it.
  // With no parameters either, the written body becomes the future's body directly.
  std::string no_params = expand("", with_assoc + "async fn f() -> Self::Fut { g().await } }");
  EXPECT_NE(no_params.find(tokens_of("{ Box::pin(async move { g().await }) }")), std::string::npos)
      << no_params;
  // One parameter is enough to keep the written body in a block of its own, even though `x: &u8`
  // needs no binding statement.
  std::string with_param =
      expand("", with_assoc + "async fn f(x: &u8) -> Self::Fut { g().await } }");
  EXPECT_NE(with_param.find(tokens_of("{ Box::pin(async move { { g().await } }) }")),
            std::string::npos)
      << with_param;
}

TEST(Expand, SelfReplacement) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Only the value `self` is renamed: paths such as `self::util` and `Self::g` stay, and so do
  // nested functions and impls, which have their own receiver. Closures capture the outer one and
  // are renamed. Macro arguments are renamed by token at any depth, but not inside string
  // literals, and a `fn` among them leaves the whole call untouched. With a name after the `!`,
  // `macro_rules` and `tokio::select` are renamed while `other` is not.
  const Row rows[] = {
      {"f(self); self::util(); Self::g(self); &mut self.v;",
       "f(__self); self::util(); Self::g(__self); &mut __self.v;"},
      {"let c = || self.x;", "let c = || __self.x;"},
      {"fn g(&self) -> u8 { self.x } impl A for B { fn h(self) {} }",
       "fn g(&self) -> u8 { self.x } impl A for B { fn h(self) {} }"},
      {"println!(\"{}\", self.x); vec![self.a, self.b]; m!((self));",
       "println!(\"{}\", __self.x); vec![__self.a, __self.b]; m!((__self));"},
      {"m!(fn f(&self) {} self.x);", "m!(fn f(&self) {} self.x);"},
      {"macro_rules! get { () => { self.x } }", "macro_rules! get { () => { __self.x } }"},
      {"other! name { self.x }", "other! name { self.x }"},
      {"tokio::select! name { self.x }", "tokio::select! name { __self.x }"},
      {"m!(\"self\");", "m!(\"self\");"},
  };
  // Leaves five delimiters open: the impl, the function, the call to `Box::pin`, the async block
  // and the block of `let _`. The loop closes them after the row's text, so a change to one must
  // be matched in the other.
  const std::string head = std::string("impl T for X { ") + kLong +
                           " fn f<'life0, 'quorel>(&'life0 self) -> " + fut("()") +
                           " where 'life0: 'quorel, Self: 'quorel { Box::pin(async move { "
                           "let __self = self; let _: () = { ";
  for (const Row& r : rows) {
    EXPECT_EQ(expand("", std::string("impl T for X { async fn f(&self) { ") + r.in + " } }"),
              tokens_of(head + r.out + " }; }) } }"))
        << r.in;
  }
}

TEST(Expand, ImplItemsKeptAsTokens) {
  // A missing body in an impl is not refused here: the signature is rewritten as usual and the
  // semicolon stays. `g` is not async and passes through unchanged.
  EXPECT_EQ(expand("", "impl T for X { async fn f(&self); fn g(&self); }"),
            tokens_of(std::string("impl T for X { ") + kLong +
                      " fn f<'life0, 'quorel>(&'life0 self) -> " + fut("()") +
                      " where 'life0: 'quorel, Self: 'quorel; fn g(&self); }"));
}

TEST(Expand, Errors) {
  struct Row {
    const char* args;
    const char* input;
    const char* message;
  };
  // Arguments are checked before the item: `Send` on `impl X {}` reports the argument error,
  // although that impl names no trait. The list of expected tokens shrinks as input is consumed,
  // so `unsafe` is no longer offered once it has been read, and running out of tokens adds the
  // end-of-input prefix.
  const Row rows[] = {
      {"Send", "trait T {}", "expected #[quorel] or #[quorel(?Send)]"},
      {"?Send,", "trait T {}", "expected #[quorel] or #[quorel(?Send)]"},
      {"?Sync", "trait T {}", "expected #[quorel] or #[quorel(?Send)]"},
      {"Send", "impl X {}", "expected #[quorel] or #[quorel(?Send)]"},
      {"", "struct S;", "expected one of: `unsafe`, `pub`, `trait`, `impl`"},
      {"", "unsafe fn f() {}", "expected one of: `pub`, `trait`, `impl`"},
      {"", "unsafe", "unexpected end of input, expected one of: `pub`, `trait`, `impl`"},
      {"", "impl X { async fn f(&self) {} }", "expected a trait impl"},
      {"", "", "unexpected end of input, expected one of: `unsafe`, `pub`, `trait`, `impl`"},
      {"", "trait T {} struct S;", "unexpected token"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(expand(r.args, r.input), std::string("error: ") + r.message) << r.input;
  }
  // `?` and `Send` are separate tokens, so a space between them makes no difference.
  EXPECT_EQ(expand("? Send", "unsafe trait T {}"), tokens_of("unsafe trait T {}"));
}

}  // namespace
}  // namespace quorel
