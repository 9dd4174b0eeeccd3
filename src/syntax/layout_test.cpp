/*
 * Checks that parsed source yields nodes whose children match the layout of their kind, and that
 * views find the right children in them. Source text is lexed, parsed into a Tree, and searched
 * for one node of a given kind. The view tests turn that node's slots into a short string or read
 * them through typed fields. The layout test instead damages one node in a new tree and expects
 * verify() to describe it.
 */
#include "syntax/layout_test_util.h"

#include <gtest/gtest.h>

#include "hosts/source/lexer.h"
#include "syntax/generated_views_test_util.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"
#include "syntax/view.h"

namespace quorel::syntax {
namespace {

// Returns nullptr if either lexing or parsing fails. The token stream is local here while the tree
// belongs to the caller, so the stream is handed to the tree before parsing.
Node* parse_source(hosts::source::SourceHost& host, Tree& tree) {
  Result<tokens::TokenStream> lexed = hosts::source::lex(host);
  if (!lexed.ok()) return nullptr;
  tree.keep(*lexed);
  Result<Node*> file = parse_all(*lexed, tree, parse_file);
  return file.ok() ? *file : nullptr;
}

// The first node of `kind` in pre-order.
Node* find(Node* root, NodeKind kind) {
  std::vector<Node*> work{root};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    if (n->is(kind)) return n;
    // The stack pops the last push first, so children go on right to left to be visited left to
    // right. The test before the decrement ends the unsigned loop at index 0 without wrapping.
    for (size_t i = n->children.size(); i-- > 0;) {
      if (n->children[i].node()) work.push_back(n->children[i].node());
    }
  }
  return nullptr;
}

// Writes a child as `index:what`: the kind name for a node, the character for punctuation, the
// text for other tokens. A colon at index 2 thus reads `2::`. The index must be in range.
std::string describe_child(const Node& node, size_t i) {
  const Element& e = node.children[i];
  std::string out = std::to_string(i) + ":";
  if (e.node()) return out + std::string(node_kind_name(e.node()->kind));
  if (e.token().is_punct()) return out + e.token().ch();
  return out + std::string(e.token().text());
}

// The filled slots of the view of `node`, as `name=index:child`, or for
// several children `name=first:child..last:child`.
std::string show(const Node& node) {
  Slot slots[8];
  const size_t count = view_slots(node, slots);
  const std::string_view* names = nullptr;
  // The names are paired with the slots by position below, so both counts have to agree.
  EXPECT_EQ(view_slot_names(node.kind, &names), count);
  std::string out;
  for (size_t s = 0; s < count; ++s) {
    const Slot& slot = slots[s];
    // Empty slots leave no trace, so an expected string of "" means that the node exists but none
    // of its slots is filled.
    if (!slot) continue;
    if (!out.empty()) out += ' ';
    out += std::string(names[s]) + "=" + describe_child(node, slot.index());
    // end() is one past the last child. For `<'a, T: Clone, const N: usize>` the parameters sit at
    // 1, 3 and 5 with commas between, so index() is 1, end() is 6 and the range prints as 1..5.
    if (slot.end() - 1 != slot.index()) out += ".." + describe_child(node, slot.end() - 1);
  }
  return out;
}

TEST(View, SlotsOfSmallInputs) {
  struct Case {
    const char* source;
    NodeKind kind;
    const char* expected;
  };
  // Indices count all children, also those without a slot: in `const unsafe extern "C" fn g() {}`
  // the qualifiers take 0 to 2, which puts fn at 3.
  const Case cases[] = {
      {"trait T { async fn f<'a>(&self) -> u8 where Self: Sized; }", NodeKind::FnSig,

       "async_kw=0:async fn_kw=1:fn name=2:f generics=3:GenericParams params=4:ParamList "
       "ret=5:RetType where_clause=6:WhereClause"},
      {"const unsafe extern \"C\" fn g() {}", NodeKind::FnSig,
       "fn_kw=3:fn name=4:g generics=5:GenericParams params=6:ParamList"},
      {"fn f() {}", NodeKind::Fn, "sig=0:FnSig body=1:Block"},
      {"trait T { #[a] fn f(); }", NodeKind::Fn, "sig=1:FnSig"},
      {"trait T { fn f(&'a mut self); }", NodeKind::SelfParam,
       "amp=0:& lifetime=1:Lifetime ref_mut=2:mut self_kw=3:self"},
      {"trait T { fn f(#[x] mut self: Box<Self>); }", NodeKind::SelfParam,
       "self_kw=2:self binding_mut=1:mut type=4:PathType"},
      {"trait T { fn f(self); }", NodeKind::SelfParam, "self_kw=0:self"},
      {"fn f((a, b): (u8, u8)) {}", NodeKind::Param, "pat=0:TuplePat type=2:TupleType"},
      {"trait T { fn f(#[x] u8); }", NodeKind::Param, "type=1:PathType"},
      {"fn f<'a, T: Clone, const N: usize>() {}", NodeKind::GenericParams,
       "open=0:< params=1:LifetimeParam..5:ConstParam close=6:>"},
      {"fn f() {}", NodeKind::GenericParams, ""},
      {"fn f<#[x] 'a: 'b>() {}", NodeKind::LifetimeParam,
       "attrs=0:Attr lifetime=1:Lifetime colon=2:: bounds=3:Bounds"},
      {"type A = <T as Tr>::x;", NodeKind::Path,
       "qself=0:QSelf leading_colon=1:: segments=3:PathSegment"},
      {"type A = ::a::b<T>;", NodeKind::Path,
       "leading_colon=0:: segments=2:PathSegment..5:PathSegment"},
      {"fn f(ref mut x @ _: u8) {}", NodeKind::IdentPat, "ref_kw=0:ref mut_kw=1:mut name=2:x"},
      {"fn f(mut x: u8) {}", NodeKind::IdentPat, "mut_kw=0:mut name=1:x"},
      {"pub trait A<'a>: Send + Sync {}", NodeKind::Trait,
       "generics=3:GenericParams supertraits=5:Bounds items=6:ItemList"},
      {"trait A = B;", NodeKind::Trait, "generics=2:GenericParams"},
      {"impl<T> !Tr for S<T> {}", NodeKind::Impl,
       "generics=1:GenericParams for_kw=4:for items=6:ItemList"},
      {"impl S {}", NodeKind::Impl, "generics=1:GenericParams items=3:ItemList"},
  };
  for (const Case& c : cases) {
    hosts::source::SourceHost host(c.source);
    Tree tree;
    Node* root = parse_source(host, tree);
    // A failed ASSERT leaves the whole test, skipping the later cases, whereas a mismatch in the
    // EXPECT below lets them run.
    ASSERT_NE(root, nullptr) << c.source;
    Node* node = find(root, c.kind);
    ASSERT_NE(node, nullptr) << c.source;
    EXPECT_EQ(show(*node), c.expected) << c.source;
  }
}

TEST(View, FieldsAndDefects) {
  hosts::source::SourceHost host("fn f(x: u8) {}");
  Tree tree;
  Node* root = parse_source(host, tree);
  ASSERT_NE(root, nullptr);
  // The typed fields are the slots, in order.
  const FnSigView sig = FnSigView::of(*find(root, NodeKind::FnSig));
  EXPECT_FALSE(sig.async_kw);
  EXPECT_EQ(sig.name.token()->text(), "f");
  EXPECT_EQ(sig.params.node()->kind, NodeKind::ParamList);
  EXPECT_EQ(sig.ret.node(), nullptr);

  Node* param = find(root, NodeKind::Param);
  EXPECT_THROW(FnSigView::of(*param), InternalError);  // another kind
  param->children.pop_back();                          // no type: out of its layout
  EXPECT_THROW(ParamView::of(*param), InternalError);
}

TEST(Layout, ParsedCodeFitsAndBrokenTreesAreNamed) {
  hosts::source::SourceHost host(
      "pub trait T<'a, X: Clone + 'a>: Send where X: 'a { async fn f(&self, x: &'a X) -> u8; }\n"
      "impl<X> T<'static, X> for S { fn g(mut self) { let (a, _) = (1, 2); if a { m!(x) } } }\n");
  Result<tokens::TokenStream> lexed = hosts::source::lex(host);
  ASSERT_TRUE(lexed.ok());
  Tree tree;
  Result<Node*> file = parse_all(*lexed, tree, parse_file);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(verify(**file), std::nullopt);

  // Each edit takes one node out of its layout.
  struct Edit {
    // `broken` is a fragment of the text that verify() must return after `apply` has changed a
    // node of this kind.
    NodeKind kind;
    void (*apply)(Tree&, Node&);
    const char* broken;
  };
  // The arrow of a return type is two punctuation children, so erasing the first leaves `>
  // PathType`. Added nodes are made by the same tree that holds the node being edited.
  const Edit edits[] = {
      {NodeKind::LetStmt, [](Tree&, Node& n) { n.children.pop_back(); }, "LetStmt (let TuplePat"},
      {NodeKind::RetType, [](Tree&, Node& n) { n.children.erase(n.children.begin()); },
       "RetType (> PathType)"},
      {NodeKind::TypeParam,
       [](Tree& t, Node& n) { n.children.push_back(t, Element(t.make(NodeKind::Block))); },
       "TypeParam (X"},
      {NodeKind::GenericParams,
       [](Tree& t, Node& n) { n.children.push_back(t, Element(t.make(NodeKind::Lifetime))); },
       "Lifetime)"},
  };
  for (const Edit& edit : edits) {
    // Parsing again for each edit keeps the damage from adding up. The shared token stream
    // outlives these trees, and it has already parsed without error above, so the result is
    // dereferenced directly.
    Tree fresh;
    Node* root = *parse_all(*lexed, fresh, parse_file);
    std::vector<Node*> work{root};
    Node* target = nullptr;
    while (!work.empty() && !target) {
      Node* n = work.back();
      work.pop_back();
      if (n->is(edit.kind)) target = n;
      // Children are pushed in order and popped last first, unlike in find(), so the impl is
      // searched before the trait. Any node of the kind will do as a target.
      for (const Element& e : n->children) {
        if (e.node()) work.push_back(e.node());
      }
    }
    ASSERT_NE(target, nullptr);
    edit.apply(fresh, *target);
    // Checking starts at the root, so the defect has to be found from above, not just on the
    // edited node.
    std::optional<std::string> broken = verify(*root);
    ASSERT_TRUE(broken.has_value()) << edit.broken;
    EXPECT_NE(broken->find(edit.broken), std::string::npos) << *broken;
  }
}

}  // namespace
}  // namespace quorel::syntax
