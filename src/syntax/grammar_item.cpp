// Files, item lists and the item dispatcher: which item starts at the
// cursor, read by the handlers of grammar_item_*.cpp.
#include <optional>

#include "syntax/grammar.h"
#include "syntax/grammar_item.h"
#include "syntax/printer.h"

namespace quorel::syntax {

using item::Context;

namespace {

// Applied to the result of classify before any node of that kind is made. Extern blocks take
// Static but not Const; traits and impls take Const but not Static.
bool allowed_in(NodeKind kind, Context ctx) {
  switch (ctx) {
    case Context::Module:
      return true;
    case Context::Trait:
    case Context::Impl:
      return kind == NodeKind::Fn || kind == NodeKind::Const || kind == NodeKind::TypeAlias ||
             kind == NodeKind::MacroItem;
    case Context::Extern:
      return kind == NodeKind::Fn || kind == NodeKind::Static || kind == NodeKind::TypeAlias ||
             kind == NodeKind::MacroItem;
  }
  return false;
}

// `unsafe`? `extern` literal? `{`
bool at_extern_block(const Parser& p) {
  // `i` counts the tokens passed so far. In `unsafe extern "C" { }` the keyword `extern` is at 1,
  // the literal at 2 and the brace at 3. The final brace test keeps `extern "C" fn` out.
  size_t i = p.peek_ident("unsafe") ? 1 : 0;
  if (!p.peek_ident("extern", i)) return false;
  ++i;
  if (p.peek_literal(i)) ++i;
  return p.peek_group(tokens::Delimiter::Brace, i);
}

bool at_macro_invocation(const Parser& p) {
  // `::` fills two token positions, so the identifier after it is at offset 2. A `::` before or
  // after the first identifier is enough here; the `!` is not looked for.
  if (p.peek_op("::")) return item::at_path_ident(p, 2);
  return item::at_path_ident(p, 0) && (p.peek_op("!", 1) || p.peek_op("::", 1));
}

// The kind of the item at the cursor, which stands after the attributes and
// the visibility; nullopt when no item starts here.
std::optional<NodeKind> classify(const Parser& p) {
  // `k` is 1 when a `default` qualifier stands first and shifts the tests after it by one token.
  size_t k = item::at_defaultness(p, 0) ? 1 : 0;
  // Impl, fn and trait are tested before Const because each of them may itself begin with `const`.
  // With the order reversed, `const fn f()` would be classified as a constant.
  if (item::at_impl_start(p, k)) return NodeKind::Impl;
  if (item::at_fn_start(p, k)) return NodeKind::Fn;
  if (!k && item::at_trait_start(p, 0)) return NodeKind::Trait;
  if (p.peek_ident("const", k)) return NodeKind::Const;
  if (p.peek_ident("type", k)) return NodeKind::TypeAlias;
  // After `default` only an impl, a fn, a const or a type can follow, so the remaining kinds are
  // not tried.
  if (k) return std::nullopt;

  if (p.peek_ident("use")) return NodeKind::Use;
  if (p.peek_ident("extern") && p.peek_ident("crate", 1)) return NodeKind::ExternCrate;
  if (at_extern_block(p)) return NodeKind::ExternBlock;
  if (p.peek_ident("static") ||
      ((p.peek_ident("unsafe") || p.peek_ident("safe")) && p.peek_ident("static", 1))) {
    return NodeKind::Static;
  }
  if (p.peek_ident("mod") || (p.peek_ident("unsafe") && p.peek_ident("mod", 1))) {
    return NodeKind::Mod;
  }
  if (p.peek_ident("struct")) return NodeKind::Struct;
  // `union` is an ordinary identifier elsewhere, so it needs a name after it. `union!{}` fails
  // this test and reaches the macro test below.
  if (p.peek_ident("union") && p.peek_non_keyword_ident(1)) return NodeKind::Union;
  if (p.peek_ident("enum")) return NodeKind::Enum;
  if (p.peek_ident("macro") && p.peek_any_ident(1)) return NodeKind::VerbatimItem;
  if (at_macro_invocation(p)) return NodeKind::MacroItem;
  return std::nullopt;
}

// The context matters only to read_fn here; the other readers get the node alone.
Node* read_by_kind(Parser& p, Node* node, Context ctx) {
  switch (node->kind) {
    case NodeKind::Fn:
      return item::read_fn(p, node, ctx);
    case NodeKind::Struct:
    case NodeKind::Union:
      return item::read_struct(p, node);
    case NodeKind::Enum:
      return item::read_enum(p, node);
    case NodeKind::Trait:
      return item::read_trait(p, node);
    case NodeKind::Impl:
      return item::read_impl(p, node);
    case NodeKind::Mod:
      return item::read_mod(p, node);
    case NodeKind::Use:
      return item::read_use(p, node);
    case NodeKind::Const:
      return item::read_const(p, node);
    case NodeKind::Static:
      return item::read_static(p, node);
    case NodeKind::TypeAlias:
      return item::read_type_alias(p, node);
    case NodeKind::ExternCrate:
      return item::read_extern_crate(p, node);
    case NodeKind::ExternBlock:
      return item::read_extern_block(p, node);
    case NodeKind::MacroItem:
      return item::read_macro_item(p, node);
    case NodeKind::VerbatimItem:
      return item::read_decl_macro(p, node);
    default:
      // Reached when classify returns a kind without a case above, so a new item kind has to be
      // added in both places.
      internal_error("item reader missing for a classified kind");
  }
}

// An impl item the tree has no ordinary form for: a const without a value,
// a type without `= Type`. (A fn without a body is a Fn, as in a trait.)
bool needs_verbatim(const Node& node) {
  switch (node.kind) {
    case NodeKind::Const:
    case NodeKind::TypeAlias:
      // Looks for `=` among the children of the item itself: `const A: u8;` has none and needs the
      // verbatim form, `const A: u8 = 1;` does not.
      return node.punct_index('=') == Node::npos;
    default:
      return false;
  }
}

Node* to_verbatim(Parser& p, const Node& node) {
  Node* verbatim = p.make(NodeKind::Verbatim);
  tokens::TokenStream tokens = print(node);
  // The children below are built from the addresses of tokens in this local stream, so the tree is
  // made to keep the stream before they are taken.
  p.tree().keep(tokens);
  verbatim->children.reserve(p.tree(), tokens.size());
  for (const tokens::TokenTree& t : tokens) verbatim->children.emplace_back(p.tree(), &t);
  return verbatim;
}

// The wording mirrors the kinds listed in allowed_in, so a change to one needs the same change in
// the other.
const char* expected_item(Context ctx) {
  switch (ctx) {
    case Context::Module:
      return "item";
    case Context::Trait:
    case Context::Impl:
      return "`fn`, `const`, `type` or a macro invocation";
    case Context::Extern:
      return "`fn`, `static`, `type` or a macro invocation";
  }
  return "item";
}

}  // namespace

namespace item {

Node* parse_item_in(Parser& p, Context ctx) {
  // Items contain items: a `mod` body comes back here through parse_item_list. Each level takes
  // its own nesting guard and gives up with null when that is refused.
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  // The attributes and the visibility come before anything tells the kind.
  Node head(NodeKind::VerbatimItem);
  if (!parse_outer_attrs(p, &head)) return nullptr;
  if (!push_optional(p, &head, parse_visibility(p))) return nullptr;
  std::optional<NodeKind> kind = classify(p);
  // A kind that is not allowed in this context gives the same error as no item at all, raised
  // after the attributes and visibility are consumed.
  if (!kind || !allowed_in(*kind, ctx)) return p.expected(expected_item(ctx));
  Node* node = p.make(*kind);
  // Moved in before the reader runs, so attributes and visibility lead the child list, as the
  // `read_*` functions expect.
  node->children = std::move(head.children);
  if (!read_by_kind(p, node, ctx)) return nullptr;
  // Checked only after the item was read in full, so a malformed impl item still fails with its
  // own error. Traits keep the ordinary node for items without a value.
  if (ctx == Context::Impl && needs_verbatim(*node)) return to_verbatim(p, *node);
  return node;
}

// On success the parser stands inside the braces, and the caller has to call leave once the items
// are read, as parse_item_list does.
Node* open_item_list(Parser& p) {
  Node* list = p.enter(NodeKind::ItemList, tokens::Delimiter::Brace);
  return list && parse_inner_attrs(p, list) ? list : nullptr;
}

Node* parse_item_list(Parser& p, Context ctx) {
  Node* list = open_item_list(p);
  if (!list) return nullptr;
  while (!p.at_end()) {
    // Nothing separates items, so the loop just reads until the group ends. One failed item fails
    // the whole list.
    Node* item = parse_item_in(p, ctx);
    if (!item) return nullptr;
    list->children.emplace_back(p.tree(), item);
  }
  return p.leave() ? list : nullptr;
}

}  // namespace item

// Works like parse_item_list but without entering a group: the end of the input closes the list.
Node* parse_file(Parser& p) {
  Node* file = p.make(NodeKind::File);
  if (!parse_inner_attrs(p, file)) return nullptr;
  while (!p.at_end()) {
    Node* item = item::parse_item_in(p, Context::Module);
    if (!item) return nullptr;
    file->children.emplace_back(p.tree(), item);
  }
  return file;
}

Node* parse_item(Parser& p) {
  return item::parse_item_in(p, Context::Module);
}
Node* parse_trait_item(Parser& p) {
  return item::parse_item_in(p, Context::Trait);
}
// The result may be a Verbatim node, when a const or type has no `=`.
Node* parse_impl_item(Parser& p) {
  return item::parse_item_in(p, Context::Impl);
}

// Bypasses the dispatcher, so no outer attributes are read. The visibility is placed here because
// read_trait expects it to be in the node already.
Node* parse_trait(Parser& p) {
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  Node* node = p.make(NodeKind::Trait);
  if (!item::push_optional(p, node, parse_visibility(p))) return nullptr;
  return item::read_trait(p, node);
}

Node* parse_impl(Parser& p) {
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  return item::read_impl(p, p.make(NodeKind::Impl));
}

Node* parse_trait_head(Parser& p, bool& has_item_list) {
  // Set first so that the caller finds a defined value even when the guard or the visibility
  // fails.
  has_item_list = false;
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  Node* node = p.make(NodeKind::Trait);
  if (!item::push_optional(p, node, parse_visibility(p))) return nullptr;
  return item::read_trait_head(p, node, has_item_list);
}

Node* parse_impl_head(Parser& p) {
  Parser::Nesting nesting(p);
  if (!nesting) return nullptr;
  return item::read_impl_head(p, p.make(NodeKind::Impl));
}

Node* enter_item_list(Parser& p) {
  return item::open_item_list(p);
}

// Lookahead only; nothing is consumed. It is narrower than classify: an ordinary macro call such
// as `foo!{}` gives false, while `macro_rules! name` gives true.
bool at_item_start(const Parser& p) {
  size_t i = 0;
  while (p.peek_op("#", i) && p.peek_group(tokens::Delimiter::Bracket, i + 1)) i += 2;
  const tokens::TokenTree* t = p.peek(i);
  // A raw identifier such as `r#fn` is a name, not a keyword, so it can't start an item by its
  // spelling.
  if (!t || !t->is_ident() || t->raw()) return false;
  std::string_view word = t->text();
  // These words settle the answer alone. The ones below can also begin an expression or be plain
  // names, so they need a look at the following tokens.
  if (word == "pub" || word == "fn" || word == "struct" || word == "enum" || word == "trait" ||
      word == "impl" || word == "mod" || word == "use" || word == "type" || word == "extern" ||
      word == "macro") {
    return true;
  }
  if (word == "union") return p.peek_non_keyword_ident(i + 1);
  // `const {`, `const ||`, `const move` and `static ||` are expressions.
  if (word == "const") {
    return item::at_fn_start(p, i) || item::at_trait_start(p, i) || item::at_impl_start(p, i) ||
           p.peek_non_keyword_ident(i + 1);
  }
  // `static X` and `static mut X` pass, while the closure `static ||` has neither `mut` nor a name
  // next.
  if (word == "static") return p.peek_ident("mut", i + 1) || p.peek_non_keyword_ident(i + 1);
  // `unsafe {` and `async {` / `async move` are blocks.
  if (word == "unsafe") {
    return item::at_fn_start(p, i) || p.peek_ident("trait", i + 1) || p.peek_ident("impl", i + 1) ||
           p.peek_ident("extern", i + 1) || p.peek_ident("mod", i + 1) ||
           p.peek_ident("auto", i + 1) || p.peek_ident("static", i + 1);
  }
  if (word == "async") return item::at_fn_start(p, i);
  if (word == "safe") return item::at_fn_start(p, i) || p.peek_ident("static", i + 1);
  if (word == "default") return item::at_defaultness(p, i);
  if (word == "auto") return p.peek_ident("trait", i + 1);
  // The name after `!` is required, so `macro_rules!` followed directly by a group is not taken as
  // an item.
  if (word == "macro_rules") return p.peek_op("!", i + 1) && p.peek_any_ident(i + 2);
  return false;
}

}  // namespace quorel::syntax
