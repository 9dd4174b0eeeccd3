// Items: round trips with the shape of the item-level nodes, errors, and
// the item-start test the statement reader relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/source/lexer.h"
#include "syntax/dump.h"
#include "syntax/grammar.h"
#include "syntax/layout_test_util.h"
#include "syntax/parse_all.h"
#include "syntax/printer.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::syntax {
namespace {

// The item-level skeleton of a tree: nodes of the item grammar with their
// tokens; any other node (types, patterns, expressions, paths) shows as its
// kind alone, so these tests do not depend on how those are laid out.
bool is_item_grammar(NodeKind k) {
  using K = NodeKind;
  // Kinds missing from this table print without their contents. GenericParams is one of them, so
  // `fn f()` and `fn f<T>()` both show a bare `(GenericParams)`, and the cases below cannot tell
  // the two apart. Adding a kind here changes the expected text of each case in which it occurs.
  static constexpr NodeKind kKinds[] = {
      K::File,         K::Fn,        K::FnSig,       K::ParamList,   K::SelfParam,   K::Param,
      K::Variadic,     K::Trait,     K::Impl,        K::ItemList,    K::Struct,      K::Union,
      K::Enum,         K::Variants,  K::Variant,     K::NamedFields, K::NamedField,  K::TupleFields,
      K::TupleField,   K::Mod,       K::Use,         K::UseTree,     K::UseTreeList, K::Const,
      K::Static,       K::TypeAlias, K::ExternCrate, K::ExternBlock, K::MacroItem,   K::MacroCall,
      K::VerbatimItem, K::Verbatim,  K::Abi,         K::Path,        K::PathSegment,
  };
  return std::find(std::begin(kKinds), std::end(kKinds), k) != std::end(kKinds);
}

// Appends to `out` rather than returning a string, so the recursion builds one text from left to
// right. `mod m;` gives `(Mod mod m ;)`: the kind name, then each child after a space, then the
// closing parenthesis.
void outline(const Node& n, std::string& out) {
  out += '(';
  out += node_kind_name(n.kind);
  // The kind has been written by now, so a node outside the table still shows where it stands, as
  // in `(Block)`. Its parenthesis is closed here because the early return skips the one at the
  // end.
  if (!is_item_grammar(n.kind)) {
    out += ')';
    return;
  }
  for (const Element& e : n.children) {
    out += ' ';
    if (e.node()) {
      outline(*e.node(), out);
    } else {
      // A token is dumped as a stream of its own, so joined punctuation falls apart: `::` prints
      // as `: :` and `...` as `. . .`. Expected shapes have to be written that way.
      out += dump_tokens(tokens::TokenStream({e.token()}));
    }
  }
  out += ')';
}

// Keeps the source, the tokens and the tree alive together with the result, which points to a node
// and does not own it. A test must therefore hold on to the whole object while it looks at the
// node. Members are destroyed in reverse order, so the tree goes before the tokens and the host.
struct Parsed {
  hosts::source::SourceHost host;
  tokens::TokenStream input;
  Tree tree;
  // Starts as an error, so that a text the lexer refuses leaves a failed result and not a null
  // node that looks like a success.
  Result<Node*> result = Error{};
  explicit Parsed(std::string_view text) : host(std::string(text)) {}
};

// Runs the lexer and then `read` over the text. It never returns null: lexer trouble is added as a
// test failure and shows as a failed `result`, while a parse error is only stored, because some
// tests expect one. Callers have to test `result` before using the node.
template <typename Read>
std::unique_ptr<Parsed> parse_with(std::string_view text, Read read) {
  auto parsed = std::make_unique<Parsed>(text);
  auto lexed = hosts::source::lex(parsed->host);
  if (!lexed) {
    ADD_FAILURE() << "lexer: " << lexed.error().message << " in " << text;
    return parsed;
  }
  // Stored in the returned object before parsing, both to outlive this function and to let the
  // round-trip tests compare the printed tree with it.
  parsed->input = lexed.value();
  parsed->result = parse_all(parsed->input, parsed->tree, read);
  if (parsed->result) {
    // Each tree that parses is also checked by `verify`, whatever the calling test goes on to
    // compare. The optional holds a description when something is broken, and this adds a failure
    // without stopping the test.
    if (std::optional<std::string> broken = verify(**parsed->result)) {
      ADD_FAILURE() << text << ": " << *broken;
    }
  }
  return parsed;
}

// Gives the message of the error, or `(parsed)` if there was none. An error case that parses by
// mistake thus fails with a readable difference, and a test can also expect `(parsed)` to state
// that a text is accepted. The default reader takes the text as a whole file; others pass the
// entry point they want to try.
std::string error_of(std::string_view text, Node* (*read)(Parser&) = parse_file) {
  auto parsed = parse_with(text, read);
  return parsed->result ? "(parsed)" : parsed->result.error().message;
}

// Adjacent string literals are joined by the compiler, so a long shape may be split over lines,
// but each piece needs its own space at the join. The comparison is exact, including spaces.
struct ShapeCase {
  const char* source;
  const char* shape;  // the outline of the first item
};

// Each source round-trips token for token, and its first item has this shape.
const ShapeCase kShapes[] = {
    {"pub(crate) const async unsafe extern \"C\" fn f<T>(x: T, ...) -> u8 where T: Copy;",
     "(Fn (Visibility) (FnSig const async unsafe (Abi extern \"C\") fn f (GenericParams) "
     "(ParamList (Param (IdentPat) : (PathType)) , (Variadic . . .)) (RetType) (WhereClause)) ;)"},
    {"fn f(&'a mut self, #[a] mut x: u8, args: ...) {}",
     "(Fn (FnSig fn f (GenericParams) (ParamList (SelfParam & (Lifetime) mut self) , "
     "(Param (Attr) (IdentPat) : (PathType)) , (Variadic (IdentPat) : . . .))) (Block))"},
    {"default fn f(mut self: Box<Self>) {}",
     "(Fn default (FnSig fn f (GenericParams) (ParamList (SelfParam mut self : (PathType)))) "
     "(Block))"},
    {"safe fn f(self, self::X(a): u8);",
     "(Fn (FnSig safe fn f (GenericParams) (ParamList (SelfParam self) , "
     "(Param (TupleStructPat) : (PathType)))) ;)"},
    {"struct S<T>(pub T, u8,) where T: Copy;",
     "(Struct struct S (GenericParams) (TupleFields (TupleField (Visibility) (PathType)) , "
     "(TupleField (PathType)) ,) (WhereClause) ;)"},
    {"pub struct S<T> where T: X { #[a] pub a: u8, b: T }",
     "(Struct (Visibility) struct S (GenericParams) (WhereClause) (NamedFields (NamedField (Attr) "
     "(Visibility) a : (PathType)) , (NamedField b : (PathType))))"},
    {"struct Unit;", "(Struct struct Unit (GenericParams) ;)"},
    {"enum E<T> { A = 1, B(T), #[a] C { x: u8 }, }",
     "(Enum enum E (GenericParams) (Variants (Variant A = (LiteralExpr)) , (Variant B "
     "(TupleFields (TupleField (PathType)))) , (Variant (Attr) C (NamedFields (NamedField x : "
     "(PathType)))) ,))"},
    {"union U { a: u8 }",
     "(Union union U (GenericParams) (NamedFields (NamedField a : (PathType))))"},
    {"pub unsafe auto trait Tr {}",
     "(Trait (Visibility) unsafe auto trait Tr (GenericParams) (ItemList))"},
    {"trait Tr<T>: Sized where T: Copy { #![a] fn f(&self) -> u8; const C: u8 = 1; type A: X; "
     "m!(); }",
     "(Trait trait Tr (GenericParams) : (Bounds) (WhereClause) (ItemList (Attr) (Fn (FnSig fn f "
     "(GenericParams) (ParamList (SelfParam & self)) (RetType)) ;) (Const const C "
     "(GenericParams) : (PathType) = (LiteralExpr) ;) (TypeAlias type A (GenericParams) : "
     "(Bounds) ;) (MacroItem (MacroCall (Path (PathSegment m)) ! ()) ;)))"},
    {"trait Old { fn f(u8, &str); fn g(_: u8, (a, b): (u8, u8)); }",
     "(Trait trait Old (GenericParams) (ItemList (Fn (FnSig fn f (GenericParams) (ParamList "
     "(Param (PathType)) , (Param (RefType)))) ;) (Fn (FnSig fn g (GenericParams) (ParamList "
     "(Param (WildcardPat) : (PathType)) , (Param (TuplePat) : (TupleType)))) ;)))"},
    {"trait A<T> = B + C where T: D;",
     "(Trait trait A (GenericParams) = (Bounds) (WhereClause) ;)"},
    {"impl<T> Tr for X<T> where T: Copy { fn f(&self) {} }",
     "(Impl impl (GenericParams) (PathType) for (PathType) (WhereClause) (ItemList (Fn (FnSig fn f "
     "(GenericParams) (ParamList (SelfParam & self))) (Block))))"},
    {"default unsafe impl<'a> const !Tr for &'a X {}",
     "(Impl default unsafe impl (GenericParams) const ! (PathType) for (RefType) (ItemList))"},
    // Const traits and the bounds that require or allow a const impl.
    {"pub(crate) const unsafe auto trait Tr: [const] A + ~const B + const C {}",
     "(Trait (Visibility) const unsafe auto trait Tr (GenericParams) : (Bounds) (ItemList))"},
    {"impl<T: [const] Default> const Default for Cell<T> {}",
     "(Impl impl (GenericParams) const (PathType) for (PathType) (ItemList))"},
    {"const unsafe impl<A: [const] Allocator> RawVec<A> where A: [const] Destruct {}",
     "(Impl const unsafe impl (GenericParams) (PathType) (WhereClause) (ItemList))"},
    {"impl ! {}", "(Impl impl (GenericParams) (NeverType) (ItemList))"},
    // A visibility on an impl is read, as on any item, and kept for the
    // compiler to refuse (E0449), in a body too.
    {"pub(crate) unsafe impl Tr for S {}",
     "(Impl (Visibility) unsafe impl (GenericParams) (PathType) for (PathType) (ItemList))"},
    {"fn f() { pub impl X {} }", "(Fn (FnSig fn f (GenericParams) (ParamList)) (Block))"},
    {"impl dyn Tr + Send {}", "(Impl impl (GenericParams) (DynTraitType) (ItemList))"},
    {"impl <X as Tr>::A {}", "(Impl impl (GenericParams) (PathType) (ItemList))"},
    // An impl keeps consts and types without a value as their tokens.
    {"impl X { async fn f(&self); #[a] const C: u8; type T; fn g() {} }",
     "(Impl impl (GenericParams) (PathType) (ItemList (Fn (FnSig async fn f (GenericParams) "
     "(ParamList (SelfParam & self))) ;) "
     "(Verbatim # [a] const C : u8 ;) (Verbatim type T ;) (Fn (FnSig fn g (GenericParams) "
     "(ParamList)) (Block))))"},
    {"mod m;", "(Mod mod m ;)"},
    {"unsafe mod n { #![a] fn f() {} }",
     "(Mod unsafe mod n (ItemList (Attr) (Fn (FnSig fn f (GenericParams) (ParamList)) (Block))))"},
    {"use ::a::{b::*, c as d, self, {e, f}, g as _,};",
     "(Use use (UseTree (Path : : (PathSegment a)) : : (UseTreeList (UseTree (Path (PathSegment "
     "b)) "
     ": : *) , (UseTree (Path (PathSegment c)) as d) , (UseTree (Path (PathSegment self))) , "
     "(UseTree (UseTreeList (UseTree (Path (PathSegment e))) , (UseTree (Path (PathSegment f))))) "
     ", (UseTree (Path (PathSegment g)) as _) ,)) ;)"},
    {"use ::{a};", "(Use use (UseTree : : (UseTreeList (UseTree (Path (PathSegment a))))) ;)"},
    {"use a::*;", "(Use use (UseTree (Path (PathSegment a)) : : *) ;)"},
    {"const _: u8 = 1;", "(Const const _ (GenericParams) : (PathType) = (LiteralExpr) ;)"},
    {"static mut X: u8 = 0;", "(Static static mut X : (PathType) = (LiteralExpr) ;)"},
    {"type T<U>: B where U: X = Vec<U> where U: Y;",
     "(TypeAlias type T (GenericParams) : (Bounds) (WhereClause) = (PathType) (WhereClause) ;)"},
    {"extern crate self as s;", "(ExternCrate extern crate self as s ;)"},
    {"unsafe extern \"C\" { safe fn f(x: u8, ...); pub unsafe static mut Y: u8; type T; m!{} }",
     "(ExternBlock unsafe (Abi extern \"C\") (ItemList (Fn (FnSig safe fn f (GenericParams) "
     "(ParamList (Param (IdentPat) : (PathType)) , (Variadic . . .))) ;) (Static (Visibility) "
     "unsafe static mut Y : (PathType) ;) (TypeAlias type T (GenericParams) ;) (MacroItem "
     "(MacroCall (Path (PathSegment m)) ! {}))))"},
    {"extern {}", "(ExternBlock (Abi extern) (ItemList))"},
    // An empty where clause is kept, as the language allows it.
    {"fn f() where {}", "(Fn (FnSig fn f (GenericParams) (ParamList) (WhereClause)) (Block))"},
    {"extern \"C\" fn f() {}",
     "(Fn (FnSig (Abi extern \"C\") fn f (GenericParams) (ParamList)) (Block))"},
    {"macro_rules! m { () => {} }",
     "(MacroItem (MacroCall (Path (PathSegment macro_rules)) ! m {() = > {}}))"},
    {"::a::b![x];",
     "(MacroItem (MacroCall (Path : : (PathSegment a) : : (PathSegment b)) ! [x]) ;)"},
    {"pub macro m($x:expr) { $x }", "(VerbatimItem (Visibility) macro m ($ x : expr) {$ x})"},
};

// Two independent checks are made per source. The printed tree must give back the tokens, which
// catches anything lost, added or reordered, even inside nodes the outline hides. The outline must
// match, which catches tokens placed under the wrong node.
TEST(ItemGrammar, RoundTripsWithShape) {
  for (const ShapeCase& c : kShapes) {
    auto parsed = parse_with(c.source, parse_file);
    // An ASSERT ends the whole test, so the cases after a source that does not parse are not run.
    // The EXPECT checks below let the loop go on.
    ASSERT_TRUE(parsed->result) << c.source << ": " << parsed->result.error().message;
    const Node& file = *parsed->result.value();
    // Both sides go through dump_tokens, so token streams are compared as text; spacing and
    // comments in the source play no part.
    EXPECT_EQ(dump_tokens(print(file)), dump_tokens(parsed->input)) << c.source;
    ASSERT_FALSE(file.children.empty()) << c.source;
    std::string shape;
    // The first child of the file has to be a node here, since it is dereferenced without a test.
    // Each source in the table therefore begins with an item, not with an inner attribute of the
    // file.
    outline(*file.children.front().node(), shape);
    EXPECT_EQ(shape, c.shape) << c.source;
  }
}

TEST(ItemGrammar, Errors) {
  struct Case {
    const char* source;
    const char* message;
  };
  // Messages are compared whole. Where the text stops too early they begin with `unexpected end of
  // input`, as for `fn`; where a wrong token stands in the way they name just what was expected,
  // as for `union U(u8);`. Some cases pair with a shape above: `m!(a)` needs a `;` after it while
  // `m!{}` does not, and `impl !X {}` is refused while `impl ! {}` is an impl for the never type.
  const Case cases[] = {
      {"fn", "unexpected end of input, expected identifier"},
      {"fn f()", "unexpected end of input, expected `{` or `;`"},
      {"fn f(a: u8 b: u8) {}", "expected `,` or `)`"},
      {"struct S", "unexpected end of input, expected `{`, `(` or `;`"},
      {"union U(u8);", "expected `{`"},
      {"let x = 1;", "expected item"},
      {"fn f() {} ;", "expected item"},
      {"impl X { struct S; }", "expected `fn`, `const`, `type` or a macro invocation"},
      {"extern { struct S; }", "expected `fn`, `static`, `type` or a macro invocation"},
      {"fn try() {}", "expected identifier, found `try` (a keyword since the 2018 edition)"},
      {"use try;", "expected identifier, found `try` (a keyword since the 2018 edition)"},
      {"m!(a)", "unexpected end of input, expected `;`"},
      {"m! a;", "expected `(`, `[` or `{`"},
      {"impl &X for Y {}", "expected a trait path before `for`"},
      {"impl !X {}", "expected `for`"},
      {"use a::;", "expected identifier, `*` or `{`"},
      {"mod m", "unexpected end of input, expected `;` or `{`"},
      {"default struct S;", "expected item"},
  };
  // EXPECT_EQ is used so that one wrong message does not hide the others; the source is printed to
  // tell which case failed.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.source), c.message) << c.source;
}

// Modules a thousand deep parse on a macro's stack; far deeper ones are
// refused cleanly.
TEST(ItemGrammar, NestingIsBoundedByTheStack) {
  // Builds the tokens from the inside out, without the lexer. Depth 1 is `mod m {}`, depth 2 is
  // `mod m { mod m {} }`, and depth 0 is an empty stream. The loop needs no recursion, so building
  // works at a depth that would be too much for a recursive builder.
  auto modules = [](size_t depth) {
    tokens::TokenStream inner;
    for (size_t i = 0; i < depth; ++i) {
      std::vector<tokens::TokenTree> item{
          tokens::TokenTree::ident("mod", tokens::Span::call_site()),
          tokens::TokenTree::ident("m", tokens::Span::call_site()),
          tokens::TokenTree::group(tokens::Delimiter::Brace, inner, tokens::Span::call_site())};
      // The group made above already holds the old `inner`, so replacing it here adds one level
      // per round.
      inner = tokens::TokenStream(std::move(item));
    }
    return inner;
  };
  // The two depths stand on either side of the limit: 1000 has to parse and 100000 has to be
  // refused with an error rather than overflow the stack. The exact limit is not tested, so it may
  // move between them.
  for (size_t depth : {size_t{1000}, size_t{100000}}) {
    // Declared outside the parsing lambda so that it can be emptied separately below, on a stack
    // of 256 << 20 = 268435456 bytes. By the end of the loop body its destructor then finds
    // nothing deep to free.
    tokens::TokenStream input = modules(depth);
    // The message is copied out as a string because the tree and the result exist only inside the
    // lambda and are gone when it returns.
    std::string error;
    testing::run_on_stack(
        testing::kMacroStack,
        [&] {
          // A local of the lambda, so the tree is also destroyed on the small stack; at depth 1000
          // this cleanup has to fit there as well as the parse.
          Tree tree;
          Result<Node*> file = parse_all(input, tree, parse_file);
          error = file ? "" : file.error().message;
        },
        false);
    // An empty string stands for success. Only the one message is accepted at the greater depth,
    // so failing for some other reason would be noticed.
    EXPECT_EQ(error, depth == 1000 ? "" : "nesting too deep") << depth;
    // Freeing a deep token tree recurses: release it on a large stack.
    testing::run_on_stack(
        size_t{256} << 20, [&] { input = tokens::TokenStream(); }, false);
  }
}

TEST(ItemGrammar, TraitAndImplEntries) {
  // The front end reads the outer attributes itself and then asks for a
  // trait or an impl.
  auto trait = parse_with("pub unsafe trait T: Send { fn f(&self); }", parse_trait);
  // Has to stop the test on failure, because the lines below dereference the node.
  ASSERT_TRUE(trait->result) << trait->result.error().message;
  EXPECT_EQ(trait->result.value()->kind, NodeKind::Trait);
  EXPECT_EQ(dump_tokens(print(*trait->result.value())), dump_tokens(trait->input));

  auto impl = parse_with("unsafe impl<T> Tr for S<T> { fn f(&self) {} }", parse_impl);
  ASSERT_TRUE(impl->result) << impl->result.error().message;
  EXPECT_EQ(impl->result.value()->kind, NodeKind::Impl);

  // The visibility is read before the keyword is looked for, so the error names the missing
  // `trait` or `impl` and does not complain about `pub`.
  EXPECT_EQ(error_of("pub struct S;", parse_trait), "expected `trait`");
  EXPECT_EQ(error_of("pub struct S;", parse_impl), "expected `impl`");
  // A function without a body is accepted inside an impl, in line with the `async fn f(&self);` of
  // the shape table.
  EXPECT_EQ(error_of("fn f();", parse_impl_item), "(parsed)");
}

TEST(ItemGrammar, ItemStart) {
  struct Case {
    const char* source;
    bool item;
  };
  // Many sources are fragments, such as `pub x` or `unsafe trait`, since only the opening tokens
  // decide. The false cases are mostly expressions that open with the same words: `const {`,
  // `static ||`, `union.x`. Near pairs mark the border: `macro_rules! m` is an item but
  // `macro_rules!()` is not, and `#[a] #[b] fn f` is one but `#[a] x` is not, so attributes alone
  // do not settle it. `r#fn` is a raw identifier, hence a plain name.
  const Case cases[] = {
      {"pub x", true},
      {"#[a] #[b] fn f", true},
      {"const X: u8", true},
      {"const fn f", true},
      {"const _: () = ();", true},
      {"static X: u8", true},
      {"static mut X", true},
      {"unsafe fn f", true},
      {"unsafe impl X", true},
      {"unsafe extern {}", true},
      {"unsafe trait", true},
      {"async fn f", true},
      {"async unsafe fn", true},
      {"default fn f", true},
      {"auto trait T", true},
      {"union U {}", true},
      {"macro_rules! m", true},
      {"safe fn f", true},
      {"extern crate a;", true},
      {"type X = u8;", true},
      {"use a;", true},
      {"impl X {}", true},
      {"mod m;", true},
      {"macro m() {}", true},
      {"const { 1 }", false},
      {"const || 1", false},
      {"const move || 1", false},
      {"static || 1", false},
      {"static move || 1", false},
      {"unsafe { 1 }", false},
      {"async { 1 }", false},
      {"async move { 1 }", false},
      {"async || 1", false},
      {"union.x", false},
      {"default()", false},
      {"m!()", false},
      {"x", false},
      {"#[a] x", false},
      {"macro_rules!()", false},
      {"r#fn", false},
  };
  // Each case gets its own host, tree and parser, so no cursor position carries over from the one
  // before.
  for (const Case& c : cases) {
    hosts::source::SourceHost host{std::string(c.source)};
    auto lexed = hosts::source::lex(host);
    ASSERT_TRUE(lexed) << c.source;
    Tree tree;
    // Built directly on the tokens instead of through parse_with, because nothing is parsed here:
    // at_item_start is asked once with the cursor on the first token, and the fragments would not
    // all parse as items.
    Parser p(lexed.value(), tree);
    EXPECT_EQ(at_item_start(p), c.item) << c.source;
  }
}

}  // namespace
}  // namespace quorel::syntax
