// Types, paths, generic arguments and parameters, bounds and where clauses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "syntax/grammar.h"
#include "syntax/test_tokens_test_util.h"

namespace quorel::syntax {
namespace {

using testing::Entry;
using testing::Outcome;
using testing::parse_text;

// One row: `source` is read by the grammar `entry` names, and must dump as `tree` and stop before
// `rest`. In both texts each punctuation character is a token of its own, so `::` is written `:
// :`.
struct ShapeCase {
  Entry entry;
  const char* source;
  const char* tree;
  const char* rest = "";
};

// Runs the rows in order. The EXPECT checks report a mismatch and go on, so one wrong row does not
// hide those after it.
void check_shapes(const std::vector<ShapeCase>& cases) {
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome out = parse_text(c.source, c.entry);
    EXPECT_EQ(out.tree, c.tree);
    // A right tree is not enough: `u32 <= y` must give the path `u32` and also leave `< = y`
    // unread, which the dump does not show.
    testing::expect_clean_read(out, c.rest);
  }
}

// Shorthands for the dumps of common leaves.
#define T(name) "(PathType (Path (PathSegment " name ")))"
// Joins adjacent string literals, so the argument must be a literal: TB("Copy") becomes
// `(TraitBound (Path (PathSegment Copy)))`. Bounds with a modifier, `for<...>` or arguments are
// spelled out in the rows.
#define TB(name) "(TraitBound (Path (PathSegment " name ")))"
// The quote and the name are two tokens: LT("a") is `(Lifetime ' a)`. In `use<'a, T>` the lifetime
// gets no node, so that row writes a bare `' a`.
#define LT(name) "(Lifetime ' " name ")"

// Several forms begin alike and are told apart later: `(u8)` is a ParenType, the comma in `(u8,)`
// makes a TupleType, and the `+` in `(Tr) + Send` turns the parentheses into a ParenBound. The
// marks « » stand for an invisible group, as a macro fragment arrives in.
TEST(TypeGrammar, Shapes) {
  // How far `+` reaches depends on the place. At the top, `dyn A + B + 'a` takes three bounds;
  // after `&` one is read and `+ B` is left; in `&«dyn A + B»` the group closes the type off, so
  // both are read. In `dyn Fn(u8) -> u8 + Send` the return type stops before `+`, and Send joins
  // the bounds of `dyn`.
  check_shapes({
      {Entry::Type, "&&T", "(RefType & (RefType & " T("T") "))"},
      {Entry::Type, "&'a mut [u8]", "(RefType & " LT("a") " mut (SliceType " T("u8") "))"},
      {Entry::Type, "*const *mut T", "(PtrType * const (PtrType * mut " T("T") "))"},
      {Entry::Type, "(u8)", "(ParenType " T("u8") ")"},
      {Entry::Type, "(u8,)", "(TupleType " T("u8") " ,)"},
      {Entry::Type, "()", "(TupleType)"},
      {Entry::Type, "!", "(NeverType !)"},
      {Entry::Type, "_", "(InferType _)"},
      {Entry::Type, "<T as Tr>::X",
       "(PathType (Path (QSelf < " T("T") " as (Path (PathSegment Tr)) >) : : (PathSegment X)))"},
      {Entry::Type, "<<T as A>::B as C>::D",
       "(PathType (Path (QSelf < (PathType (Path (QSelf < " T(
           "T") " as (Path (PathSegment A)) >)"
                " : : (PathSegment B))) as (Path (PathSegment C)) >) : : (PathSegment D)))"},
      {Entry::Type, "::std::X", "(PathType (Path : : (PathSegment std) : : (PathSegment X)))"},
      {Entry::Type, "Vec<Vec<u8>>",
       "(PathType (Path (PathSegment Vec (GenericArgs < (TypeArg (PathType (Path (PathSegment "
       "Vec"
       " (GenericArgs < (TypeArg " T("u8") ") >))))) >))))"},
      {Entry::Type, "Vec::<u8>",
       "(PathType (Path (PathSegment Vec (GenericArgs : : < (TypeArg " T("u8") ") >))))"},
      {Entry::Type, "impl Future<Output = u8> + Send",
       "(ImplTraitType impl (Bounds (TraitBound (Path (PathSegment Future (GenericArgs <"
       " (AssocBinding Output = " T("u8") ") >)))) + " TB("Send") "))"},
      {Entry::Type, "Iterator<Item<'a>: Copy, N = 3>",
       "(PathType (Path (PathSegment Iterator (GenericArgs < (AssocConstraint Item "
       "(GenericArgs <"
       " (LifetimeArg " LT("a") ") >) : (Bounds " TB("Copy") ")) , (AssocBinding N = (ConstArg"
                                                             " (LiteralExpr 3))) >))))"},
      {Entry::Type, "Foo<'a, -1, true>",
       "(PathType (Path (PathSegment Foo (GenericArgs < (LifetimeArg " LT(
           "a") ") , (ConstArg"
                " (UnaryExpr - (LiteralExpr 1))) , (ConstArg (LiteralExpr true)) >))))"},
      {Entry::Type, "dyn ::a::Tr",
       "(DynTraitType dyn (Bounds (TraitBound (Path : : (PathSegment a)"
       " : : (PathSegment Tr)))))"},
      {Entry::Type, "dyn A + B + 'a",
       "(DynTraitType dyn (Bounds " TB("A") " + " TB("B") " + " LT("a") "))"},
      {Entry::Type, "Box<dyn Fn(u8) -> u8 + Send>",
       "(PathType (Path (PathSegment Box (GenericArgs < (TypeArg (DynTraitType dyn (Bounds"
       " (TraitBound (Path (PathSegment Fn (ParenArgs (ParenArgList " T("u8") ") (RetType - > " T(
           "u8") "))))) + " TB("Send") "))) >))))"},
      // A path followed by `+` is a trait object without `dyn`.
      {Entry::Type, "A + B", "(DynTraitType (Bounds " TB("A") " + " TB("B") "))"},
      {Entry::Type, "(Tr) + Send",
       "(DynTraitType (Bounds (ParenBound " TB("Tr") ") + " TB("Send") "))"},
      {Entry::Type, "for<'a> Tr<'a> + Send",
       "(DynTraitType (Bounds (TraitBound (ForLifetimes for (GenericParams < "
       "(LifetimeParam " LT("a") ") >)) (Path (PathSegment Tr (GenericArgs < (LifetimeArg " LT(
           "a") ") >)))) + " TB("Send") "))"},
      {Entry::Type, "for<'a> unsafe extern \"C\" fn(&'a u8, x: i32, ...) -> u8",
       "(FnPtrType (ForLifetimes for (GenericParams < (LifetimeParam " LT(
           "a") ") >)) unsafe"
                " (Abi extern \"C\") fn (FnPtrParams (BareFnParam (RefType & " LT("a") " " T(
                    "u8") ")) ,"
                          " (BareFnParam x : " T("i32") ") , (Variadic . . .)) (RetType - > " T(
                              "u8") "))"},
      {Entry::Type, "fn(#[a] _: u8, args: ...)",
       "(FnPtrType fn (FnPtrParams (BareFnParam (Attr # (AttrBody (Path (PathSegment a)))) _ "
       ": " T("u8") ") , (Variadic (IdentPat args) : . . .)))"},
      {Entry::Type, "a::m!(x y)",
       "(MacroType (MacroCall (Path (PathSegment a) : : (PathSegment m))"
       " ! (x y)))"},
      {Entry::Type, "impl use<'a, T> + Tr",
       "(ImplTraitType impl (Bounds (UseBound use < ' a , T >) + " TB("Tr") "))"},
      // Where `+` would be ambiguous, one bound is read and the rest left.
      {Entry::Type, "&dyn A + B", "(RefType & (DynTraitType dyn (Bounds " TB("A") ")))", "+ B"},
      {Entry::Type, "fn() -> impl A + B",
       "(FnPtrType fn (FnPtrParams) (RetType - > (ImplTraitType impl (Bounds " TB("A") "))))",
       "+ B"},
      {Entry::TypeNoBounds, "T + B", T("T"), "+ B"},
      // After `x as u32`: a comparison or a shift-assignment, not arguments.
      {Entry::TypeNoBounds, "u32 <= y", T("u32"), "< = y"},
      {Entry::TypeNoBounds, "u32 <<= y", T("u32"), "< < = y"},
      // `$t:ty` keeps its group.
      {Entry::Type, "&«dyn A + B»",
       "(RefType & (GroupType (DynTraitType dyn (Bounds " TB("A") " + " TB("B") "))))"},
      {Entry::Type, "Vec<«u8»>",
       "(PathType (Path (PathSegment Vec (GenericArgs < (TypeArg (GroupType " T("u8") ")) >))))"},
  });
}

// The entries differ in the arguments they take. ExprPath wants `::` before `<`, because in an
// expression `a<T>` may start a comparison, so it leaves `< T >`, and likewise the `(u8)` of a
// call. TypePath takes `<` at once.
TEST(TypeGrammar, PathStyles) {
  // A `::` is consumed only together with the segment after it. In `a::b::{c}` the second `::` has
  // no name behind it, so it is left along with the group, and the caller still sees the
  // separator.
  check_shapes({
      {Entry::ExprPath, "a::b::<T>::c",
       "(Path (PathSegment a) : : (PathSegment b (GenericArgs : : < (TypeArg " T(
           "T") ") >)) : : (PathSegment c))"},
      {Entry::ExprPath, "a<T>", "(Path (PathSegment a))", "< T >"},
      {Entry::ExprPath, "Fn(u8)", "(Path (PathSegment Fn))", "(u8)"},
      {Entry::TypePath, "T::A<B>",
       "(Path (PathSegment T) : : (PathSegment A (GenericArgs < (TypeArg " T("B") ") >)))"},
      {Entry::PlainPath, "a::b::{c}", "(Path (PathSegment a) : : (PathSegment b))", ": : {c}"},
      {Entry::PlainPath, "a::*", "(Path (PathSegment a))", ": : *"},
      {Entry::PlainPath, "super::self::Self",
       "(Path (PathSegment super) : : (PathSegment self) : : (PathSegment Self))"},
      {Entry::PlainPath, "a::_", "(Path (PathSegment a))", ": : _"},
      // `$p:path` keeps its group on the Path node itself (see the round trip).
      {Entry::ExprPath, "«a::b»", "(Path (PathSegment a) : : (PathSegment b))"},
  });
}

// Lists that are absent or empty still give a node: GenericParams at `(x)` is `(GenericParams)`
// with nothing read, and `<T:>` has an empty Bounds. Absence shows in the children, not in a
// missing node.
TEST(TypeGrammar, GenericsBoundsAndWhereClauses) {
  // Trailing separators stay in the tree, as the `,` in `U,>` and the last `+` of the bounds do.
  // No bound has to follow such a `+`, so `[x]` is left unread: unlike `[const]`, it is no
  // modifier. A where clause ends in front of `{`, `;` or `=`.
  check_shapes({
      {Entry::GenericParams,
       "<'a: 'b + 'c, T: ?Sized + Tr<'a> = u8, const N: usize = 3, const M: bool = X,"
       " #[cfg(x)] U,>",
       "(GenericParams < (LifetimeParam " LT("a") " : (Bounds " LT("b") " + " LT(
           "c") ")) ,"
                " (TypeParam T : (Bounds (TraitBound ? (Path (PathSegment Sized))) + (TraitBound "
                "(Path"
                " (PathSegment Tr (GenericArgs < (LifetimeArg " LT("a") ") >))))) = " T(
                    "u8") ") ,"
                          " (ConstParam const N : " T(
                              "usize") " = (ConstArg (LiteralExpr 3))) , (ConstParam const"
                                       " M : " T("bool") " = (ConstArg (PathExpr (Path "
                                                         "(PathSegment X))))) , (TypeParam (Attr #"
                                                         " (AttrBody (Path (PathSegment cfg)) "
                                                         "(x))) U) , >)"},
      // `>=` arrives as `>` `=`: the bound takes the `>`, the default the `=`.
      {Entry::GenericParams, "<T: Tr<U>= X>",
       "(GenericParams < (TypeParam T : (Bounds (TraitBound (Path (PathSegment Tr (GenericArgs <"
       " (TypeArg " T("U") ") >))))) = " T("X") ") >)"},
      {Entry::GenericParams, "<T:>", "(GenericParams < (TypeParam T : (Bounds)) >)"},
      {Entry::GenericParams, "(x)", "(GenericParams)", "(x)"},
      {Entry::Bounds, "'a + ?Sized + ~const Tr + const Tr + async Fn() + (Tr) + for<'b> Tr<'b> +",
       "(Bounds " LT(
           "a") " + (TraitBound ? (Path (PathSegment Sized))) + (TraitBound ~ const"
                " (Path (PathSegment Tr))) + (TraitBound const (Path (PathSegment Tr))) + "
                "(TraitBound"
                " async (Path (PathSegment Fn (ParenArgs (ParenArgList))))) + (ParenBound " TB(
                    "Tr") ") +"
                          " (TraitBound (ForLifetimes for (GenericParams < (LifetimeParam " LT(
                              "b") ") >)) (Path"
                                   " (PathSegment Tr (GenericArgs < (LifetimeArg " LT(
                                       "b") ") >)))) +)"},
      {Entry::Bounds, "[const] Tr + [const] ?Sized + [x]",
       "(Bounds (TraitBound [const] (Path (PathSegment Tr))) + (TraitBound [const] ? (Path "
       "(PathSegment"
       " Sized))) +)",
       "[x]"},
      {Entry::Bounds, ", x", "(Bounds)", ", x"},
      {Entry::Where, "where T: Copy, 'a: 'b, for<'c> F: Fn(&'c u8) -> u8, {}",
       "(WhereClause where (TypePredicate " T("T") " : (Bounds " TB(
           "Copy") ")) , (LifetimePredicate " LT("a") " : (Bounds " LT("b") ")) , (TypePredicate "
                                                                            "(ForLifetimes for "
                                                                            "(GenericParams <"
                                                                            " (LifetimeParam " LT("c") ") >)) " T(
                                                                                "F") " : (Bounds "
                                                                                     "(TraitBound "
                                                                                     "(Path "
                                                                                     "(PathSegment "
                                                                                     "Fn"
                                                                                     " (ParenArgs "
                                                                                     "(ParenArgList"
                                                                                     " (RefType "
                                                                                     "& " LT("c") " " T(
                                                                                         "u8") ")) "
                                                                                               "(Re"
                                                                                               "tTy"
                                                                                               "pe "
                                                                                               "- "
                                                                                               ">"
                                                                                               " " T(
                                                                                                   "u8") "))))))) ,)",
       "{}"},
      {Entry::Where, "where <T as Tr>::A: Copy; x",
       "(WhereClause where (TypePredicate (PathType (Path (QSelf < " T(
           "T") " as (Path"
                " (PathSegment Tr)) >) : : (PathSegment A))) : (Bounds " TB("Copy") ")))",
       "; x"},
      {Entry::Where, "where T: A = u8",
       "(WhereClause where (TypePredicate " T("T") " : (Bounds " TB("A") ")))", "= u8"},
  });
}

// Array lengths and const arguments are expressions.
TEST(TypeGrammar, ExpressionsInTypes) {
  // An array length is a direct child of the ArrayType, while an expression among generic
  // arguments sits in a ConstArg. `«N + 1»` starts with a name, as a type would, yet must come out
  // as a GroupExpr in a ConstArg.
  check_shapes({
      {Entry::Type, "[u8; 4]", "(ArrayType (PathType (Path (PathSegment u8))) ; (LiteralExpr 4))"},
      {Entry::Type, "Foo<{ N }>",
       "(PathType (Path (PathSegment Foo (GenericArgs < (ConstArg"
       " (BlockExpr (Block (ExprStmt (PathExpr (Path (PathSegment N))))))) >))))"},
      {Entry::Type, "Foo<«N + 1»>",
       "(PathType (Path (PathSegment Foo (GenericArgs < (ConstArg"
       " (GroupExpr (BinaryExpr (PathExpr (Path (PathSegment N))) + (LiteralExpr 1)))) >))))"},
  });
}

// Printing a parse gives the tokens back, spacing and groups included.
TEST(TypeGrammar, RoundTrip) {
  // No trees are given, as the check is on the tokens. `«a::b»` complements PathStyles, where its
  // dump equals that of a bare `a::b`, so a lost group would not show there. `type` and `fn` can
  // be segments here only because they are raw.
  const std::pair<Entry, const char*> cases[] = {
      {Entry::Type, "&'static mut (dyn for<'a> Fn(&'a [u8]) -> Result<(), !> + Send + 'static)"},
      {Entry::Type, "<Vec<T> as IntoIterator>::IntoIter"},
      {Entry::Type, "HashMap<K, Vec<Vec<u8>>>"},
      {Entry::Type, "unsafe extern \"C\" fn(_: *const u8, ...) -> ()"},
      {Entry::Type, "impl Iterator<Item: Copy> + use<'a> + ?Sized"},
      {Entry::Type, "«&'a T»"},
      {Entry::Type, "r#type::r#fn"},
      {Entry::ExprPath, "«a::b»"},
      {Entry::GenericParams, "<'a, T: 'a + Clone, const N: usize = 3>"},
      {Entry::Where, "where T: Iterator<Item = u8>, for<'a> &'a T: Into<u8>,"},
  };
  for (const auto& [entry, source] : cases) {
    SCOPED_TRACE(source);
    testing::expect_clean_read(parse_text(source, entry));
  }
}

// The message depends on what stands where the parser gave up. `Vec<u8` has run out of input and
// says so first; `Vec<u8 u16>` has a wrong token there, and the message names just what was
// expected.
TEST(TypeGrammar, Errors) {
  // Unread tokens are judged by where they stand. In `«u8 u8»` the second `u8` is stuck inside the
  // group, hence `unexpected token`; at the top level a remainder is handed back, as the rests in
  // Shapes show.
  testing::expect_errors({
      {Entry::Type, "", "unexpected end of input, expected type"},
      {Entry::Type, "&", "unexpected end of input, expected type"},
      {Entry::Type, "typeof", "expected type"},
      {Entry::Type, "*u8", "expected `mut` or `const`"},
      {Entry::Type, "dyn", "unexpected end of input, expected trait bound"},
      {Entry::Type, "Vec<u8", "unexpected end of input, expected `,` or `>`"},
      {Entry::Type, "Vec<u8 u16>", "expected `,` or `>`"},
      {Entry::Type, "(u8 u16)", "expected `,` or `)`"},
      {Entry::Type, "<T as Tr>", "unexpected end of input, expected `::`"},
      {Entry::Type, "<T as Tr", "unexpected end of input, expected `>`"},
      {Entry::Type, "fn(u8 u8)", "expected `,` or `)`"},
      {Entry::Type, "«u8 u8»", "unexpected token"},
      {Entry::GenericParams, "<T U>", "expected `,` or `>`"},
      {Entry::GenericParams, "<const N>", "expected `:`"},
      {Entry::GenericParams, "<1>", "expected generic parameter"},
      {Entry::Where, "where T = u8", "expected `:`"},
      {Entry::Bounds, "use<'a", "unexpected end of input, expected `>`"},
  });
}

// Deep nesting ends in a clean error, within the stack a macro gets.
TEST(TypeGrammar, DeepNestingFailsCleanly) {
  // Builds 100000 copies of `part` and then `end`: `&` and `u8` give 100000 nested references. The
  // count must stay above the parser's nesting limit, or the rows would end in another result.
  auto repeat = [](std::string_view part, std::string_view end) {
    std::string out;
    for (int i = 0; i < 100000; ++i) out += part;
    return out + std::string(end);
  };
  // Each row nests through a different construct, since each can recurse by its own route. Sources
  // such as `Vec<Vec<...` are never closed: a parser that reached their end would report the end
  // of input, so the expected message also shows that the limit comes first.
  const std::pair<Entry, std::string> sources[] = {
      {Entry::Type, repeat("&", "u8")},
      {Entry::Type, repeat("Vec<", "")},
      {Entry::Type, repeat("dyn Fn() -> &", "u8")},
      {Entry::Type, repeat("fn() -> ", "u8")},
      {Entry::Type, repeat("<T as ", "")},
      {Entry::Bounds, repeat("for<'a: Tr<", "")},
      {Entry::GenericParams, "<" + repeat("T = for<", "")},
  };
  for (const auto& [entry, source] : sources) {
    SCOPED_TRACE(source.substr(0, 20));
    // These streams are flat: their only groups are the empty `()` of `Fn()` and `fn()`. The depth
    // arises in the parser, not in the token tree, so freeing them does not recurse deeply.
    tokens::TokenStream input = testing::lex(source);
    // The limit has to trip before the stack runs out; an overflow would end the test program
    // instead of failing this check.
    EXPECT_EQ(testing::error_on_macro_stack(input, entry), "nesting too deep");
  }
  // Freeing a deep token tree recurses: it is released on a large stack.
  tokens::TokenStream u8 = testing::lex("u8");
  for (tokens::Delimiter d : {tokens::Delimiter::Parenthesis, tokens::Delimiter::Bracket}) {
    tokens::TokenStream input = testing::nest_groups(d, 100000, u8);
    EXPECT_EQ(testing::error_on_macro_stack(input, Entry::Type), "nesting too deep");
    // The stack is 256 << 20 = 268435456 bytes. `input` is captured by reference, so the deep tree
    // is given up inside the lambda, and the destructor at the end of the loop body finds an empty
    // stream.
    testing::run_on_stack(
        size_t{256} << 20, [&] { input = tokens::TokenStream(); }, false);
  }
}

// Invisible groups that hold more than a path are read a second way; nested
// ones must not multiply the retries.
TEST(TypeGrammar, FailingInvisibleGroupsStayLinear) {
  std::string source = "X";
  // Wraps the source so far in one more group: the first pass gives `dyn «A<X> + »`, the second
  // `dyn «A<dyn «A<X> + »> + »`. The trailing `+` is what makes each group hold more than a path
  // and so need its second reading.
  for (int i = 0; i < 30; ++i) source = "dyn «A<" + source + "> + »";
  auto start = std::chrono::steady_clock::now();
  Outcome out = parse_text(source, Entry::Type);
  // If both readings of a group read its inside afresh, the work would double at each level, up to
  // 2^30 = 1073741824 readings of the innermost `X`. The limit is wide for linear work and far too
  // short for that.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Speed alone proves little, as a parser that gave up early would be fast too; it would leave an
  // error or unread tokens.
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.rest, "");
}

}  // namespace
}  // namespace quorel::syntax
