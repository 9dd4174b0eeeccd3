// Expressions by operator precedence.
//
// One loop per expression over two explicit stacks: operands, and operators
// still waiting for their right operand. A prefix operator (`-`, `&mut`,
// `..`, `let pat =`) is such an operator without a left operand, so prefix
// and binary chains of any length are read without recursion. Postfix
// operators bind tightest and are applied to each operand as it is read.
#include "syntax/grammar_expr_internal.h"
#include "syntax/keywords.h"

namespace quorel::syntax {
namespace expr {
namespace {

using tokens::Delimiter;
using tokens::TokenTree;

// Binding strength, loosest first. A `let` scrutinee takes comparisons but
// not `&&`, so prefix `let` sits between the two.
enum Prec : uint8_t {
  // Counting starts at 1 because a precedence of 0 in Operator means that no operator was found.
  // The numeric order is what read_operators compares, so moving a line changes how expressions
  // group.
  kAssign = 1,  // = += ... (right-associative)
  kRange,       // .. ..= (non-associative)
  kOr,
  kAnd,
  kLet,
  kCompare,  // == != < > <= >= (non-associative)
  kBitOr,
  kBitXor,
  kBitAnd,
  kShift,
  kSum,
  kProduct,
  kCast,
  kPrefix,  // - ! * & &mut
};

// An operator node that waits for its last operand.
struct Pending {
  // The node already holds its operator tokens and any left operand; reduce appends the one child
  // still due.
  Node* node;
  uint8_t prec;
};

struct Operator {
  NodeKind kind = NodeKind::Verbatim;
  uint8_t prec = 0;  // 0: no operator here
  // The number of punctuation tokens the operator spans, for instance 3 for `<<=`.
  uint8_t length = 0;
};

constexpr Operator binary(uint8_t prec, uint8_t length) {
  return {NodeKind::BinaryExpr, prec, length};
}
constexpr Operator compound(uint8_t length) {
  return {NodeKind::CompoundAssignExpr, kAssign, length};
}

// The infix operator at the cursor. `...` is reported with prec kRange and
// length 0 so that the caller can refuse it.
Operator infix_operator(const Parser& p) {
  // Within each case the longer spellings are tested before the shorter ones, so that `<<=` is not
  // taken for `<<` or `<`. Nothing is consumed here; the caller moves the cursor by the returned
  // length.
  const TokenTree* t = p.peek();
  if (!t || !t->is_punct()) return {};
  switch (t->ch()) {
    case '+':
      return p.peek_op("+=") ? compound(2) : binary(kSum, 1);
    case '-':
      return p.peek_op("-=") ? compound(2) : binary(kSum, 1);
    case '*':
      return p.peek_op("*=") ? compound(2) : binary(kProduct, 1);
    case '/':
      return p.peek_op("/=") ? compound(2) : binary(kProduct, 1);
    case '%':
      return p.peek_op("%=") ? compound(2) : binary(kProduct, 1);
    case '^':
      return p.peek_op("^=") ? compound(2) : binary(kBitXor, 1);
    case '&':
      if (p.peek_op("&&")) return binary(kAnd, 2);
      return p.peek_op("&=") ? compound(2) : binary(kBitAnd, 1);
    case '|':
      if (p.peek_op("||")) return binary(kOr, 2);
      return p.peek_op("|=") ? compound(2) : binary(kBitOr, 1);
    case '<':
      if (p.peek_op("<<=")) return compound(3);
      if (p.peek_op("<<")) return binary(kShift, 2);
      return binary(kCompare, p.peek_op("<=") ? 2 : 1);
    case '>':
      if (p.peek_op(">>=")) return compound(3);
      if (p.peek_op(">>")) return binary(kShift, 2);
      return binary(kCompare, p.peek_op(">=") ? 2 : 1);
    case '=':
      if (p.peek_op("==")) return binary(kCompare, 2);
      // `=>` ends the expression, as after a match guard, and must not be read as an assignment.
      if (p.peek_op("=>")) return {};
      return {NodeKind::AssignExpr, kAssign, 1};
    case '!':
      return p.peek_op("!=") ? binary(kCompare, 2) : Operator{};
    case '.':
      if (p.peek_op("...")) return {NodeKind::RangeExpr, kRange, 0};
      if (p.peek_op("..=")) return {NodeKind::RangeExpr, kRange, 3};
      if (p.peek_op("..")) return {NodeKind::RangeExpr, kRange, 2};
      return {};
    default:
      return {};
  }
}

bool at_assign_eq(const Parser& p) {
  return p.peek_op("=") && !p.peek_op("==") && !p.peek_op("=>");
}

// Whether a range has an end: `0..` before `{` in a loop head has none.
bool range_end_follows(const Parser& p, unsigned r) {
  return can_begin_expr(p) && !((r & kNoStruct) && p.peek_group(Delimiter::Brace));
}

// Reads `..` or `..=` into `range`; false after an error.
bool bump_range_op(Parser& p, Node* range, unsigned r, bool* has_end) {
  // The spelling has to be noted before the tokens are consumed, since the check for a missing end
  // comes after them.
  bool inclusive = p.peek_op("..=");
  p.bump_op(inclusive ? "..=" : "..", range);
  *has_end = range_end_follows(p, r);
  if (inclusive && !*has_end) {
    p.fail("inclusive range with no end");
    return false;
  }
  return true;
}

class ExprReader {
 public:
  ExprReader(Parser& p, unsigned restrictions)
      : p_(p), r_(restrictions), stmt_(restrictions & kStmt) {}

  // Reads operands and operators until no operator follows, then applies
  // the operators still waiting.
  Node* read(Node* primary) {
    Next next = Next::Operand;
    while (next == Next::Operand) {
      // A primary passed in by the caller serves as the first operand only; it is cleared below so
      // that later turns read from the cursor.
      Node* operand = primary ? parse_postfix(p_, primary, stmt_) : read_operand();
      primary = nullptr;
      if (!operand) return nullptr;
      operands_.push(operand);
      next = read_operators();
    }
    if (next == Next::Error) return nullptr;
    while (!ops_.empty()) reduce();
    // With every waiting operator reduced, innermost first, the one operand left is the root of
    // the whole expression.
    return operands_.pop();
  }

 private:
  enum class Next { Operand, Done, Error };

  // Prefix operators, then an operand with its postfix operators.
  Node* read_operand() {
    const bool stmt_start = stmt_ && operands_.empty();
    for (;;) {
      Node* attrs = nullptr;
      if (p_.peek_op("#")) {
        // A temporary holder for the attributes: attach_attrs either moves them into the
        // expression or keeps this node as a wrapper around it.
        attrs = p_.make(NodeKind::AttributedExpr);
        if (!parse_outer_attrs(p_, attrs)) return nullptr;
      }
      // The group is read as an operand of its own with no restrictions, so the limits of the
      // surrounding expression, such as the ban on struct literals, do not reach inside it.
      if (p_.at_invisible_group()) {
        Node* group =
            p_.read_invisible(NodeKind::GroupExpr, [this] { return parse_expr_res(p_, kNone); });
        if (!group) return nullptr;
        return parse_postfix(p_, attach_attrs(p_, attrs, group), stmt_start);
      }
      NodeKind kind = prefix_kind();
      if (kind == NodeKind::Verbatim) {
        Node* e = parse_primary(p_, r_);
        if (!e) return nullptr;
        return parse_postfix(p_, attach_attrs(p_, attrs, e), stmt_start);
      }
      if (attrs && (kind == NodeKind::RangeExpr || kind == NodeKind::LetExpr)) {
        return p_.fail(kind == NodeKind::LetExpr ? "attributes are not allowed on `let` here"
                                                 : "attributes are not allowed on ranges");
      }
      // This is the operator node itself and not a wrapper, which the pushes below rely on: unary
      // and reference nodes take attributes directly, and ranges and `let` arrive here without
      // any.
      Node* node = attach_attrs(p_, attrs, p_.make(kind));
      switch (kind) {
        case NodeKind::RangeExpr: {
          bool has_end = false;
          if (!bump_range_op(p_, node, r_, &has_end)) return nullptr;
          if (!has_end) return node;  // `..` alone is a whole operand
          ops_.push({node, kRange});
          continue;
        }
        case NodeKind::LetExpr:
          p_.bump(node);
          if (!push_child(node, parse_pattern(p_))) return nullptr;
          if (!at_assign_eq(p_)) return p_.expected("`=`");
          // The node now holds `let`, the pattern and `=`; the scrutinee is read as an ordinary
          // operand and added by reduce, which keeps the children in source order.
          p_.bump(node);
          ops_.push({node, kLet});
          continue;
        case NodeKind::RefExpr:
          // Only one `&` is consumed per turn, so `&&x` in operand position becomes two nested
          // RefExpr nodes.
          p_.bump(node);
          // `raw` counts as part of the operator only before `const` or `mut`; in `&raw + 1` it is
          // a plain name and is left for the operand.
          if (p_.peek_ident("raw") && (p_.peek_ident("const", 1) || p_.peek_ident("mut", 1))) {
            p_.bump(node);
            p_.bump(node);
          } else {
            p_.eat_ident("mut", node);
          }
          ops_.push({node, kPrefix});
          continue;
        default:  // UnaryExpr
          p_.bump(node);
          ops_.push({node, kPrefix});
          continue;
      }
    }
  }

  // The kind of the prefix operator at the cursor, or Verbatim for none.
  NodeKind prefix_kind() const {
    const TokenTree* t = p_.peek();
    if (!t) return NodeKind::Verbatim;
    if (t->is_punct()) {
      switch (t->ch()) {
        case '-':
        case '!':
        case '*':
          return NodeKind::UnaryExpr;
        case '&':
          return NodeKind::RefExpr;
        case '.':
          if (p_.peek_op("..") && !p_.peek_op("...")) return NodeKind::RangeExpr;
          return NodeKind::Verbatim;
        default:
          return NodeKind::Verbatim;
      }
    }
    // Without kAllowLet the word is not treated as a prefix operator and goes on to parse_primary.
    if ((r_ & kAllowLet) && t->is_ident("let")) return NodeKind::LetExpr;
    return NodeKind::Verbatim;
  }

  // Casts and infix operators after an operand, until one that wants a
  // right operand (Operand) or none (Done).
  Next read_operators() {
    for (;;) {
      // In statement position a block-like expression that stands alone ends the statement. After
      // `match a {} - 1` the `- 1` is therefore left unread instead of becoming a subtraction.
      if (stmt_ && operands_.size() == 1 && ops_.empty() && is_block_like(operands_[0])) {
        return Next::Done;
      }
      // A cast takes a type, not an operand, so it is completed at once and the loop goes on. Only
      // prefix operators (14) bind tighter than a cast (13): `-a as T` casts `-a`, while in `a * b
      // as T` the product (12) keeps waiting and the cast takes `b`.
      if (p_.peek_ident("as")) {
        while (!ops_.empty() && ops_.top().prec > kCast) reduce();
        Node* cast = p_.make(NodeKind::CastExpr);
        cast->children.emplace_back(p_.tree(), operands_.pop());
        p_.bump(cast);
        if (!push_child(cast, parse_type_no_bounds(p_))) return Next::Error;
        operands_.push(cast);
        continue;
      }
      Operator op = infix_operator(p_);
      if (op.prec == 0) return Next::Done;
      if (op.length == 0) {
        p_.fail("unexpected `...`");
        return Next::Error;
      }
      // Operators that bind at least as tightly as the new one are completed first. In `a + b * c
      // == d`, `*` (12) leaves `+` (11) waiting, then `==` (6) completes the product and the sum
      // and takes the result as its left operand.
      while (!ops_.empty()) {
        uint8_t top = ops_.top().prec;
        // Tested again after each reduction, so `a < b + c < d` is refused too: the sum is
        // completed first, which uncovers the earlier `<`.
        if (top == op.prec && (op.prec == kCompare || op.prec == kRange)) {
          p_.fail(op.prec == kCompare ? "comparison operators cannot be chained"
                                      : "range operators cannot be chained");
          return Next::Error;
        }
        // Equal strength falls through to reduce, which makes `a - b - c` group from the left.
        // Assignment stops here instead, so `a = b = c` becomes `a = (b = c)`.
        if (top < op.prec || (top == kAssign && op.prec == kAssign)) break;
        reduce();
      }
      Node* node = p_.make(op.kind);
      node->children.emplace_back(p_.tree(), operands_.pop());
      if (op.kind == NodeKind::RangeExpr) {
        bool has_end = false;
        if (!bump_range_op(p_, node, r_, &has_end)) return Next::Error;
        if (!has_end) {
          // A range without an end is already complete, so it goes back as an operand and a
          // following operator can take it as its left side.
          operands_.push(node);
          continue;
        }
      } else {
        for (uint8_t i = 0; i < op.length; ++i) p_.bump(node);
      }
      ops_.push({node, op.prec});
      return Next::Operand;
    }
  }

  // Gives the innermost waiting operator its last operand.
  void reduce() {
    // Appending last keeps the children in source order: left operand, operator tokens, right
    // operand.
    Pending op = ops_.pop();
    op.node->children.emplace_back(p_.tree(), operands_.pop());
    operands_.push(op.node);
  }

  bool push_child(Node* parent, Node* child) {
    if (!child) return false;
    parent->children.emplace_back(p_.tree(), child);
    return true;
  }

  Parser& p_;
  const unsigned r_;
  const bool stmt_;
  SmallStack<Node*, 4> operands_;
  SmallStack<Pending, 4> ops_;
};

}  // namespace

Node* parse_expr_unguarded(Parser& p, unsigned restrictions) {
  // No Nesting guard is taken here, so this entry does not count towards the depth limit by
  // itself.
  return ExprReader(p, restrictions).read(nullptr);
}

Node* parse_expr_res(Parser& p, unsigned restrictions) {
  // The guard has to live until the read returns, because expressions nested in invisible groups
  // come back through this function and each must count.
  Parser::Nesting guard(p);
  if (!guard) return nullptr;
  return ExprReader(p, restrictions).read(nullptr);
}

Node* parse_expr_from(Parser& p, Node* primary, unsigned restrictions) {
  // A null primary is passed on as null, so a caller can hand over the result of a read without
  // testing it first.
  if (!primary) return nullptr;
  return ExprReader(p, restrictions).read(primary);
}

bool is_block_like(const Node* e) {
  switch (e->kind) {
    case NodeKind::IfExpr:
    case NodeKind::MatchExpr:
    case NodeKind::LoopExpr:
    case NodeKind::WhileExpr:
    case NodeKind::ForExpr:
      return true;
    case NodeKind::BlockExpr:
      // An `async` block does not end a statement by itself, so operators after it still belong to
      // the expression.
      return e->token("async") == nullptr;
    default:
      return false;
  }
}

bool can_begin_expr(const Parser& p) {
  const TokenTree* t = p.peek();
  if (!t) return false;
  switch (t->kind()) {
    case tokens::TokenKind::Literal:
    case tokens::TokenKind::Group:
      return true;
    case tokens::TokenKind::Ident:
      // A raw identifier such as `r#if` is a name even when its text is a keyword.
      if (t->raw()) return true;
      // A word, or a keyword that begins an expression.
      if (const unsigned properties = keyword_properties(t->text())) {
        // Keywords that are not reserved can also be ordinary names, so they pass; a reserved one
        // passes only if it begins an expression.
        return (properties & keyword::BeginsExpr) || !(properties & keyword::Reserved);
      }
      return true;
    case tokens::TokenKind::Punct:
      switch (t->ch()) {
        case '!':
        case '-':
        case '*':
        case '&':
        case '|':
        case '<':
        case '#':
          return true;
        case '.':
          return p.peek_op("..");
        case ':':
          return p.peek_op("::");
        case '\'':
          // A lifetime here is a loop or block label, as in `'a: loop {}`.
          return p.peek_lifetime();
        default:
          return false;
      }
  }
  return false;
}

bool at_path_start(const Parser& p) {
  const TokenTree* t = p.peek();
  if (!t) return false;
  if (t->is_ident()) {
    if (t->raw()) return true;
    std::string_view text = t->text();
    const unsigned properties = keyword_properties(text);
    // Tested before the reserved check below, so keywords that may stand as path segments are
    // accepted even if reserved.
    if (properties & keyword::PathSegment) return true;
    return text != "_" && !(properties & keyword::Reserved);
  }
  return t->is_punct('<') || p.peek_op("::");
}

bool is_plain_macro_path(const Node* path) {
  for (const Element& e : path->children) {
    if (!e.node()) continue;
    if (e.node()->is(NodeKind::QSelf)) return false;
    // A segment with more than its name carries generic arguments, so `a::b` passes and
    // `a::<T>::b` does not. The `::` tokens between segments are skipped above.
    if (e.node()->is(NodeKind::PathSegment) && e.node()->children.size() != 1) return false;
  }
  return true;
}

// Lists the kinds that store attributes as their own leading children; attach_attrs wraps all
// others in an AttributedExpr.
bool takes_outer_attrs(NodeKind kind) {
  switch (kind) {
    case NodeKind::PathExpr:
    case NodeKind::LiteralExpr:
    case NodeKind::MacroExpr:
    case NodeKind::BlockExpr:
    case NodeKind::StructExpr:
    case NodeKind::UnaryExpr:
    case NodeKind::RefExpr:
    case NodeKind::IfExpr:
    case NodeKind::MatchExpr:
    case NodeKind::WhileExpr:
    case NodeKind::LoopExpr:
    case NodeKind::ForExpr:
    case NodeKind::ClosureExpr:
    case NodeKind::BreakExpr:
    case NodeKind::ContinueExpr:
    case NodeKind::ReturnExpr:
    case NodeKind::YieldExpr:
    case NodeKind::BecomeExpr:
    case NodeKind::YeetExpr:
      return true;
    default:
      return false;
  }
}

Node* attach_attrs(Parser& p, Node* attrs, Node* e) {
  if (!attrs) return e;
  if (takes_outer_attrs(e->kind)) {
    // Inserted at the front, since attributes precede the expression in the source. The holder
    // node is not used after this.
    e->children.insert(p.tree(), e->children.begin(), attrs->children.begin(),
                       attrs->children.end());
    return e;
  }
  attrs->children.emplace_back(p.tree(), e);
  return attrs;
}

}  // namespace expr

Node* parse_expr(Parser& p) {
  return expr::parse_expr_res(p, expr::kNone);
}

Node* parse_expr_no_struct(Parser& p) {
  // Only kNoStruct is set, so a leading `let` is not read as an operator through this entry.
  return expr::parse_expr_res(p, expr::kNoStruct);
}

}  // namespace quorel::syntax
