#include "syntax/layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "syntax/error.h"
#include "syntax/node_class.h"
#include "syntax/view.h"

namespace quorel::syntax {

namespace {

constexpr std::string_view kNames[] = {
#define QUOREL_NODE(name, family, layout) #name,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};
constexpr std::string_view kLayouts[] = {
#define QUOREL_NODE(name, family, layout) layout,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};
constexpr size_t kKinds = std::size(kNames);

// The slot names of the kinds that have a view (view.h), as QUOREL_SLOTS
// lists them: "a, b, c".
struct SlotList {
  NodeKind kind;
  std::string_view names;
};
constexpr SlotList kSlotLists[] = {
#define QUOREL_NODE(name, family, layout)
#define QUOREL_SLOTS(kind, ...) {NodeKind::kind, #__VA_ARGS__},
#include "syntax/node_kinds.def"
#undef QUOREL_SLOTS
#undef QUOREL_NODE
};

// A view's captures live in fixed arrays, so layouts stay within these
// (checked when the table is built).
constexpr size_t kMaxSlots = 8;
constexpr size_t kMaxProgram = 96;
constexpr size_t kMaxThreads = 48;

// ---- atoms -----------------------------------------------------------------

enum class AtomFamily { Expr, Type, Pat, Item, Stmt, Bound, Pred, GenericParam, GenericArg, Node };

struct Atom {
  enum class Kind : uint8_t { Node, Family, AnyToken, Ident, Literal, Punct, Group, Text };
  Kind kind = Kind::AnyToken;
  NodeKind node = NodeKind::Verbatim;
  AtomFamily family = AtomFamily::Node;
  std::string_view text;
  int8_t slot = -1;  // the slot a child it matches goes to, or none
};

bool in_family(NodeKind k, AtomFamily family) {
  switch (family) {
    case AtomFamily::Expr:
      return is_expression(k);
    case AtomFamily::Type:
      return is_type(k);
    case AtomFamily::Pat:
      return is_pattern(k);
    case AtomFamily::Item:
      return is_item(k);
    case AtomFamily::Stmt:
      return k == NodeKind::LetStmt || k == NodeKind::ExprStmt || k == NodeKind::MacroStmt ||
             k == NodeKind::EmptyStmt || is_item(k);
    case AtomFamily::Bound:
      return k == NodeKind::TraitBound || k == NodeKind::ParenBound || k == NodeKind::Lifetime ||
             k == NodeKind::UseBound;
    case AtomFamily::Pred:
      return k == NodeKind::LifetimePredicate || k == NodeKind::TypePredicate;
    case AtomFamily::GenericParam:
      return k == NodeKind::LifetimeParam || k == NodeKind::TypeParam || k == NodeKind::ConstParam;
    case AtomFamily::GenericArg:
      return k == NodeKind::LifetimeArg || k == NodeKind::TypeArg || k == NodeKind::ConstArg ||
             k == NodeKind::AssocBinding || k == NodeKind::AssocConstraint;
    case AtomFamily::Node:
      return true;
  }
  return false;
}

bool token_matches(const Atom& atom, const tokens::TokenTree& t) {
  switch (atom.kind) {
    case Atom::Kind::AnyToken:
      return true;
    case Atom::Kind::Ident:
      return t.is_ident();
    case Atom::Kind::Literal:
      return t.is_literal();
    case Atom::Kind::Punct:
      return t.is_punct();
    case Atom::Kind::Group:
      return t.is_group();
    case Atom::Kind::Text:
      return atom.text.size() == 1 && !t.is_ident() ? t.is_punct(atom.text[0])
                                                    : t.is_ident(atom.text);
    default:
      return false;
  }
}

bool matches(const Atom& atom, const Element& e) {
  if (e.node) {
    if (atom.kind == Atom::Kind::Node) return e.node->kind == atom.node;
    return atom.kind == Atom::Kind::Family && in_family(e.node->kind, atom.family);
  }
  return token_matches(atom, e.token());
}

// ---- compiling a layout ------------------------------------------------------
// A layout becomes a program for a Pike-style matcher: every thread of the
// pattern advances together over the children, so matching is linear in
// the number of children whatever the pattern. Threads keep the order of
// their priority (the first alternative, and the longer repetition, first),
// so where a layout could split the children two ways the view takes the
// first.

struct Inst {
  enum class Op : uint8_t { Atom, Split, Jump, Match };
  Op op;
  Atom atom;
  int x = 0, y = 0;
};

// ---- direct reading ------------------------------------------------------------
// Most layouts are a sequence of atoms, each alone or with `?`, `*` or `+`,
// where a choice between atoms, or a repeated group whose first atom is
// not optional, is decided by the one child at hand. Such a layout reads
// as a plan, one step per atom, run straight over the children: an
// optional step is taken when its atom matches, a repetition as long as it
// matches. Where the plan reaches the end of the children, its path is the
// one the matcher would pick, for the reason run_greedy gives. Where it
// does not (or the layout has no plan), the matcher decides.

constexpr size_t kKindWords = (kKinds + 63) / 64;

// One atom of a step: the node kinds it takes as a bit set, and the one
// question it asks of a token.
struct Test {
  enum class Token : uint8_t { None, Any, Ident, Literal, Punct, Group, Text };
  uint64_t nodes[kKindWords] = {};
  Token token = Token::None;
  int8_t slot = -1;
  std::string_view text;  // for Text
};

inline bool passes(const Test& test, const Element& e) {
  if (e.node) {
    const size_t k = static_cast<size_t>(e.node->kind);
    return (test.nodes[k / 64] >> (k % 64)) & 1u;
  }
  const tokens::TokenTree& t = e.token();
  switch (test.token) {
    case Test::Token::None:
      return false;
    case Test::Token::Any:
      return true;
    case Test::Token::Ident:
      return t.is_ident();
    case Test::Token::Literal:
      return t.is_literal();
    case Test::Token::Punct:
      return t.is_punct();
    case Test::Token::Group:
      return t.is_group();
    case Test::Token::Text:
      break;
  }
  // As token_matches reads a Text atom.
  return test.text.size() == 1 && !t.is_ident() ? t.is_punct(test.text[0]) : t.is_ident(test.text);
}

struct Step {
  enum class Times : uint8_t { One, Optional, Any, Some };
  Times times = Times::One;
  uint8_t first = 0, count = 0;  // its atoms, alternatives in order: tests[first, first + count)
  uint8_t body = 0;              // steps after it that a repeated group's each round reads
};

struct Plan {
  std::vector<Step> steps;  // empty: no plan
  std::vector<Test> tests;
};

struct Program {
  std::vector<Inst> code;
  size_t slot_count = 0;
  Plan plan;
  // For each pc, the Atom and Match pcs reachable from it without reading a
  // child, in the order of priority: closure[closure_start[pc] ..
  // closure_start[pc + 1]).
  std::vector<uint16_t> closure;
  std::vector<uint16_t> closure_start;
};

// Fills the closures of `program`, once, when the table is built.
void close(Program& program) {
  const std::vector<Inst>& code = program.code;
  std::vector<bool> seen;
  std::vector<size_t> stack;
  for (size_t pc = 0; pc < code.size(); ++pc) {
    program.closure_start.push_back(static_cast<uint16_t>(program.closure.size()));
    seen.assign(code.size(), false);
    stack.assign(1, pc);
    while (!stack.empty()) {
      size_t at = stack.back();
      stack.pop_back();
      if (seen[at]) continue;
      seen[at] = true;
      const Inst& inst = code[at];
      if (inst.op == Inst::Op::Jump) {
        stack.push_back(static_cast<size_t>(inst.x));
      } else if (inst.op == Inst::Op::Split) {
        stack.push_back(static_cast<size_t>(inst.y));
        stack.push_back(static_cast<size_t>(inst.x));
      } else {
        program.closure.push_back(static_cast<uint16_t>(at));
      }
    }
  }
  program.closure_start.push_back(static_cast<uint16_t>(program.closure.size()));
}

// "a, b, c" as its names.
std::vector<std::string_view> split_names(std::string_view names) {
  std::vector<std::string_view> out;
  while (!names.empty()) {
    size_t comma = names.find(',');
    std::string_view name = names.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    out.push_back(name);
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return out;
}

class Compiler {
 public:
  Compiler(NodeKind kind, std::string_view source, std::vector<std::string_view> slots)
      : kind_(kind), src_(source), slots_(std::move(slots)), used_(slots_.size(), false) {}

  Program compile() {
    if (slots_.size() > kMaxSlots) fail("too many slots");
    Expr whole = alternatives();
    if (peek() != '\0') fail("unexpected character");
    emit(whole);
    program_.push_back(Inst{Inst::Op::Match, {}});
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!used_[i]) fail("slot `" + std::string(slots_[i]) + "` labels nothing");
    }
    size_t atoms = 0;
    for (const Inst& inst : program_)
      atoms += inst.op != Inst::Op::Split && inst.op != Inst::Op::Jump;
    if (program_.size() > kMaxProgram || atoms > kMaxThreads) fail("layout too long");
    Program program{std::move(program_), slots_.size(), {}, {}, {}};
    close(program);
    if (!slots_.empty() && plan(whole, program.plan))
      program.plan.steps.shrink_to_fit();
    else
      program.plan = Plan{};
    return program;
  }

 private:
  struct Expr {
    enum class Kind : uint8_t { Atom, Seq, Alt, Opt, Star, Plus };
    Kind kind;
    Atom atom;
    std::vector<Expr> parts;
  };

  Expr alternatives() {
    Expr alt{Expr::Kind::Alt, {}, {}};
    alt.parts.push_back(sequence());
    while (peek() == '|') {
      ++pos_;
      alt.parts.push_back(sequence());
    }
    return alt.parts.size() == 1 ? std::move(alt.parts[0]) : alt;
  }

  Expr sequence() {
    Expr seq{Expr::Kind::Seq, {}, {}};
    for (char c = peek(); c != '\0' && c != '|' && c != ')'; c = peek())
      seq.parts.push_back(item());
    return seq;
  }

  Expr item() {
    Expr e{Expr::Kind::Atom, {}, {}};
    if (peek() == '(') {
      ++pos_;
      e = alternatives();
      if (peek() != ')') fail("expected `)`");
      ++pos_;
    } else {
      e.atom = labeled_atom();
    }
    for (;;) {
      char q = pos_ < src_.size() ? src_[pos_] : '\0';
      Expr::Kind k;
      if (q == '?') {
        k = Expr::Kind::Opt;
      } else if (q == '*') {
        k = Expr::Kind::Star;
      } else if (q == '+') {
        k = Expr::Kind::Plus;
      } else {
        return e;
      }
      ++pos_;
      Expr wrapped{k, {}, {}};
      wrapped.parts.push_back(std::move(e));
      e = std::move(wrapped);
    }
  }

  // A step per part of the top sequence `whole`; false when some part does
  // not fit a step.
  static bool plan(const Expr& whole, Plan& out) {
    if (whole.kind != Expr::Kind::Seq) return false;
    for (const Expr& part : whole.parts) {
      if (!plan_part(part, out)) return false;
    }
    return !out.steps.empty();
  }

  // The alternatives of one step: an atom, or a choice of atoms.
  static bool plan_atoms(const Expr& e, Step& step, Plan& out) {
    const Expr* inner = &e;
    while (inner->kind == Expr::Kind::Seq && inner->parts.size() == 1) inner = &inner->parts[0];
    step.first = static_cast<uint8_t>(out.tests.size());
    if (inner->kind == Expr::Kind::Atom) {
      out.tests.push_back(test_of(inner->atom));
    } else if (inner->kind == Expr::Kind::Alt) {
      for (const Expr& alternative : inner->parts) {
        const Expr* a = &alternative;
        while (a->kind == Expr::Kind::Seq && a->parts.size() == 1) a = &a->parts[0];
        if (a->kind != Expr::Kind::Atom) return false;
        out.tests.push_back(test_of(a->atom));
      }
    } else {
      return false;
    }
    step.count = static_cast<uint8_t>(out.tests.size() - step.first);
    return true;
  }

  static bool plan_part(const Expr& e, Plan& out) {
    Step step;
    const Expr* inner = &e;
    switch (e.kind) {
      case Expr::Kind::Opt:
        step.times = Step::Times::Optional;
        inner = &e.parts[0];
        break;
      case Expr::Kind::Star:
        step.times = Step::Times::Any;
        inner = &e.parts[0];
        break;
      case Expr::Kind::Plus:
        step.times = Step::Times::Some;
        inner = &e.parts[0];
        break;
      default:
        break;
    }
    while (inner->kind == Expr::Kind::Seq && inner->parts.size() == 1) inner = &inner->parts[0];
    if (inner->kind != Expr::Kind::Seq) {
      if (!plan_atoms(*inner, step, out)) return false;
      out.steps.push_back(step);
      return true;
    }
    // A group: its first atom, taken once, decides each round; the rest are
    // atoms of their own.
    if (step.times == Step::Times::One || inner->parts.empty()) return false;
    if (!plan_atoms(inner->parts[0], step, out)) return false;
    step.body = static_cast<uint8_t>(inner->parts.size() - 1);
    out.steps.push_back(step);
    for (size_t i = 1; i < inner->parts.size(); ++i) {
      const size_t before = out.steps.size();
      if (!plan_part(inner->parts[i], out)) return false;
      if (out.steps.size() != before + 1 || out.steps.back().body != 0) return false;
    }
    return true;
  }

  static Test test_of(const Atom& atom) {
    Test test;
    test.slot = atom.slot;
    switch (atom.kind) {
      case Atom::Kind::Node:
      case Atom::Kind::Family:
        test.token = Test::Token::None;
        break;
      case Atom::Kind::AnyToken:
        test.token = Test::Token::Any;
        break;
      case Atom::Kind::Ident:
        test.token = Test::Token::Ident;
        break;
      case Atom::Kind::Literal:
        test.token = Test::Token::Literal;
        break;
      case Atom::Kind::Punct:
        test.token = Test::Token::Punct;
        break;
      case Atom::Kind::Group:
        test.token = Test::Token::Group;
        break;
      case Atom::Kind::Text:
        test.token = Test::Token::Text;
        test.text = atom.text;
        break;
    }
    for (size_t k = 0; k < kKinds; ++k) {
      const auto kind = static_cast<NodeKind>(k);
      const bool takes = atom.kind == Atom::Kind::Node     ? atom.node == kind
                         : atom.kind == Atom::Kind::Family ? in_family(kind, atom.family)
                                                           : false;
      if (takes) test.nodes[k / 64] |= uint64_t{1} << (k % 64);
    }
    return test;
  }

  int here() const { return static_cast<int>(program_.size()); }
  size_t push(Inst inst) {
    program_.push_back(inst);
    return program_.size() - 1;
  }

  void emit(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Atom:
        push(Inst{Inst::Op::Atom, e.atom});
        return;
      case Expr::Kind::Seq:
        for (const Expr& part : e.parts) emit(part);
        return;
      case Expr::Kind::Alt: {
        std::vector<size_t> jumps;
        for (size_t i = 0; i + 1 < e.parts.size(); ++i) {
          size_t split = push(Inst{Inst::Op::Split, {}});
          program_[split].x = here();
          emit(e.parts[i]);
          jumps.push_back(push(Inst{Inst::Op::Jump, {}}));
          program_[split].y = here();
        }
        emit(e.parts.back());
        for (size_t j : jumps) program_[j].x = here();
        return;
      }
      case Expr::Kind::Opt: {
        size_t split = push(Inst{Inst::Op::Split, {}});
        program_[split].x = here();
        emit(e.parts[0]);
        program_[split].y = here();
        return;
      }
      case Expr::Kind::Star: {
        size_t split = push(Inst{Inst::Op::Split, {}});
        program_[split].x = here();
        emit(e.parts[0]);
        push(Inst{Inst::Op::Jump, {}, static_cast<int>(split)});
        program_[split].y = here();
        return;
      }
      case Expr::Kind::Plus: {
        int start = here();
        emit(e.parts[0]);
        size_t split = push(Inst{Inst::Op::Split, {}, start});
        program_[split].y = here();
        return;
      }
    }
  }

  // `label:atom` or `atom`.
  Atom labeled_atom() {
    skip_space();
    size_t start = pos_;
    std::string_view label = word();
    if (label.empty() || pos_ >= src_.size() || src_[pos_] != ':') {
      pos_ = start;
      return atom();
    }
    ++pos_;
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot] != label) ++slot;
    if (slot == slots_.size()) fail("no slot `" + std::string(label) + "`");
    used_[slot] = true;
    if (pos_ >= src_.size() || src_[pos_] == ' ' || src_[pos_] == '(') {
      fail("a label names the one atom after it");
    }
    Atom a = atom();
    a.slot = static_cast<int8_t>(slot);
    return a;
  }

  std::string_view word() {
    size_t start = pos_;
    while (pos_ < src_.size() &&
           (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) {
      ++pos_;
    }
    return src_.substr(start, pos_ - start);
  }

  Atom atom() {
    skip_space();
    Atom a;
    if (pos_ < src_.size() && src_[pos_] == '`') {
      size_t end = src_.find('`', pos_ + 1);
      if (end == std::string_view::npos || end == pos_ + 1) fail("bad token");
      a.kind = Atom::Kind::Text;
      a.text = src_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return a;
    }
    std::string_view name = word();
    if (name.empty()) fail("expected an atom");
    struct Named {
      std::string_view name;
      Atom::Kind kind;
      AtomFamily family;
    };
    static constexpr Named kWords[] = {
        {"tok", Atom::Kind::AnyToken, AtomFamily::Node},
        {"ident", Atom::Kind::Ident, AtomFamily::Node},
        {"lit", Atom::Kind::Literal, AtomFamily::Node},
        {"punct", Atom::Kind::Punct, AtomFamily::Node},
        {"group", Atom::Kind::Group, AtomFamily::Node},
        {"expr", Atom::Kind::Family, AtomFamily::Expr},
        {"type", Atom::Kind::Family, AtomFamily::Type},
        {"pat", Atom::Kind::Family, AtomFamily::Pat},
        {"item", Atom::Kind::Family, AtomFamily::Item},
        {"stmt", Atom::Kind::Family, AtomFamily::Stmt},
        {"bound", Atom::Kind::Family, AtomFamily::Bound},
        {"pred", Atom::Kind::Family, AtomFamily::Pred},
        {"gparam", Atom::Kind::Family, AtomFamily::GenericParam},
        {"garg", Atom::Kind::Family, AtomFamily::GenericArg},
        {"node", Atom::Kind::Family, AtomFamily::Node},
    };
    for (const Named& n : kWords) {
      if (n.name == name) {
        a.kind = n.kind;
        a.family = n.family;
        return a;
      }
    }
    for (size_t k = 0; k < kKinds; ++k) {
      if (kNames[k] == name) {
        a.kind = Atom::Kind::Node;
        a.node = static_cast<NodeKind>(k);
        return a;
      }
    }
    fail("unknown name `" + std::string(name) + "`");
  }

  char peek() {
    skip_space();
    return pos_ < src_.size() ? src_[pos_] : '\0';
  }
  void skip_space() {
    while (pos_ < src_.size() && src_[pos_] == ' ') ++pos_;
  }
  [[noreturn]] void fail(const std::string& what) const {
    internal_error("layout of " + std::string(kNames[static_cast<size_t>(kind_)]) + ": " + what +
                   " at " + std::to_string(pos_));
  }

  NodeKind kind_;
  std::string_view src_;
  std::vector<std::string_view> slots_;
  std::vector<bool> used_;
  size_t pos_ = 0;
  std::vector<Inst> program_;
};

const std::array<Program, kKinds>& programs() {
  static const std::unique_ptr<std::array<Program, kKinds>> table = [] {
    std::array<std::string_view, kKinds> slot_names{};
    for (const SlotList& list : kSlotLists) slot_names[static_cast<size_t>(list.kind)] = list.names;
    auto t = std::make_unique<std::array<Program, kKinds>>();
    for (size_t k = 0; k < kKinds; ++k) {
      (*t)[k] =
          Compiler(static_cast<NodeKind>(k), kLayouts[k], split_names(slot_names[k])).compile();
    }
    return t;
  }();
  return *table;
}

// ---- matching ----------------------------------------------------------------

// The child at `i` into the slot of the first of `step`'s atoms it passes;
// false when it passes none.
inline bool take(const Plan& plan, const Step& step, const Children& children, uint32_t i,
                 Slot* slots) {
  const Element& e = children[i];
  const Test* test = plan.tests.data() + step.first;
  const Test* end = test + step.count;
  for (; test != end; ++test) {
    if (!passes(*test, e)) continue;
    if (test->slot >= 0) {
      Slot& slot = slots[test->slot];
      if (slot.first == Slot::kNone) {
        slot.first = i;
        slot.front = e;
      }
      slot.last = i;
      slot.back = e;
    }
    return true;
  }
  return false;
}

// Reads `children` by the plan, each step's atom as often as it allows:
// true when that reads them all, with `slots` filled.
bool run_plan(const Plan& plan, size_t slot_count, const Children& children, Slot* slots) {
  for (size_t s = 0; s < slot_count; ++s) slots[s] = Slot{};
  const uint32_t count = static_cast<uint32_t>(children.size());
  uint32_t i = 0;
  const Step* step = plan.steps.data();
  const Step* const last = step + plan.steps.size();
  // One step alone, `times` over; false when it cannot be.
  auto run = [&](const Step& s) {
    if (s.times == Step::Times::One) return i < count && take(plan, s, children, i++, slots);
    const bool once = s.times == Step::Times::Optional;
    const uint32_t from = i;
    while (i < count && take(plan, s, children, i, slots)) {
      ++i;
      if (once) break;
    }
    return s.times != Step::Times::Some || i != from;
  };
  while (step != last) {
    if (step->body == 0) {
      if (!run(*step)) return false;
      ++step;
      continue;
    }
    const Step& head = *step;
    const Step* const body = step + 1;
    const Step* const after = body + head.body;
    bool any = false;
    while (i < count && take(plan, head, children, i, slots)) {
      ++i;
      any = true;
      for (const Step* b = body; b != after; ++b) {
        if (!run(*b)) return false;
      }
      if (head.times == Step::Times::Optional) break;
    }
    if (head.times == Step::Times::Some && !any) return false;
    step = after;
  }
  return i == count;
}

// The common case first: one thread that, at every child, takes the first
// atom of its closure, in the order of priority, that the child matches.
// When that thread ends in Match, its path is the one the matcher below
// would pick, since no path of higher priority reads the same children (at
// each step every choice before the one taken fails on that child). Layouts
// that need to look further ahead (a `tok*` before a `>`) make it fail; then the full
// matcher decides. Linear, with no copies of captures.
bool run_greedy(const Program& program, const Children& children, Slot* slots) {
  const Inst* code = program.code.data();
  const uint16_t* closure = program.closure.data();
  const uint16_t* start = program.closure_start.data();
  uint32_t captures[2 * kMaxSlots];
  std::fill(std::begin(captures), std::end(captures), Slot::kNone);
  uint32_t pc = 0;
  const uint32_t count = static_cast<uint32_t>(children.size());
  for (uint32_t child = 0; child < count; ++child) {
    const Element& e = children[child];
    const uint16_t* at = closure + start[pc];
    const uint16_t* end = closure + start[pc + 1];
    while (at != end && !(code[*at].op == Inst::Op::Atom && matches(code[*at].atom, e))) ++at;
    if (at == end) return false;
    const int slot = code[*at].atom.slot;
    if (slot >= 0) {
      uint32_t* own = captures + 2 * slot;
      if (own[0] == Slot::kNone) own[0] = child;
      own[1] = child;
    }
    pc = *at + 1u;
  }
  const uint16_t* at = closure + start[pc];
  const uint16_t* end = closure + start[pc + 1];
  while (at != end && code[*at].op != Inst::Op::Match) ++at;
  if (at == end) return false;
  for (size_t s = 0; s < program.slot_count; ++s) {
    Slot& out = slots[s];
    out.first = captures[2 * s];
    out.last = captures[2 * s + 1];
    if (out.first != Slot::kNone) {
      out.front = children[out.first];
      out.back = children[out.last];
    }
  }
  return true;
}

// Runs a program over a node's children. It lives on the stack and
// allocates nothing: its arrays hold what the longest layout needs. A
// thread carries the first and last child index of each slot; only the
// program's own slots are read.
class Matcher {
 public:
  // True when `children` match; then the captures of the winning thread go
  // to `slots` (the program's slot_count of them), when given.
  bool run(const Program& program, const Children& children, Slot* slots) {
    const Inst* code = program.code.data();
    captures_ = slots ? 2 * program.slot_count : 0;  // none for verify
    generation_ = 1;
    std::memset(marks_, 0, program.code.size() * sizeof(marks_[0]));
    List* current = &lists_[0];
    List* next = &lists_[1];
    current->size = 0;
    uint32_t none[2 * kMaxSlots];
    std::fill(std::begin(none), std::end(none), Slot::kNone);
    add(program, *current, 0, none, -1, 0);
    const uint32_t count = static_cast<uint32_t>(children.size());
    for (uint32_t child = 0; child < count; ++child) {
      const Element& e = children[child];
      next->size = 0;
      ++generation_;
      for (size_t t = 0; t < current->size; ++t) {
        const Thread& thread = current->threads[t];
        const Inst& inst = code[thread.pc];
        if (inst.op == Inst::Op::Atom && matches(inst.atom, e)) {
          add(program, *next, thread.pc + 1, thread.captures, inst.atom.slot, child);
        }
      }
      std::swap(current, next);
      if (current->size == 0) return false;
    }
    for (size_t t = 0; t < current->size; ++t) {
      const Thread& thread = current->threads[t];
      if (code[thread.pc].op != Inst::Op::Match) continue;
      for (size_t s = 0; 2 * s < captures_; ++s) {
        Slot& slot = slots[s];
        slot.first = thread.captures[2 * s];
        slot.last = thread.captures[2 * s + 1];
        if (slot.first != Slot::kNone) {
          slot.front = children[slot.first];
          slot.back = children[slot.last];
        }
      }
      return true;
    }
    return false;
  }

 private:
  struct Thread {
    uint32_t pc;
    uint32_t captures[2 * kMaxSlots];  // first and last child of each slot
  };
  struct List {
    Thread threads[kMaxThreads];
    size_t size;
  };

  // Adds a thread at each pc of the closure of `pc` not yet in `list`; its
  // captures are `from`, with `child` put in `slot` (when not negative).
  void add(const Program& program, List& list, uint32_t pc, const uint32_t* from, int slot,
           uint32_t child) {
    const uint16_t* at = program.closure.data() + program.closure_start[pc];
    const uint16_t* end = program.closure.data() + program.closure_start[pc + 1];
    for (; at != end; ++at) {
      if (marks_[*at] == generation_) continue;
      marks_[*at] = generation_;
      Thread& thread = list.threads[list.size++];
      thread.pc = *at;
      // The whole array, a copy of fixed size, is cheaper than a loop.
      std::memcpy(thread.captures, from, sizeof thread.captures);
      if (slot >= 0) {
        uint32_t* own = thread.captures + 2 * slot;
        if (own[0] == Slot::kNone) own[0] = child;
        own[1] = child;
      }
    }
  }

  size_t captures_ = 0;
  uint32_t generation_ = 0;
  uint32_t marks_[kMaxProgram];
  List lists_[2];
};

std::string describe(const Node& node) {
  std::string out(kNames[static_cast<size_t>(node.kind)]);
  out += " (";
  bool first = true;
  for (const Element& e : node.children) {
    if (!first) out += ' ';
    first = false;
    if (e.node) {
      out += kNames[static_cast<size_t>(e.node->kind)];
    } else if (e.token().is_group()) {
      out += "group";
    } else if (e.token().is_punct()) {
      out += e.token().ch();
    } else {
      out += e.token().text();
    }
  }
  out += ")";
  return out;
}

std::string mismatch(const Node& node) {
  return describe(node) + " does not match `" +
         std::string(kLayouts[static_cast<size_t>(node.kind)]) + "`";
}

// The first message `check` gives for a node of the tree, in preorder.
template <typename Check>
std::optional<std::string> first_failure(const Node& root, Check check) {
  std::vector<const Node*> work{&root};
  while (!work.empty()) {
    const Node* node = work.back();
    work.pop_back();
    if (std::optional<std::string> failure = check(*node)) return failure;
    for (size_t i = node->children.size(); i-- > 0;) {
      if (const Node* child = node->children[i].node) work.push_back(child);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> verify(const Node& root) {
  const std::array<Program, kKinds>& table = programs();
  Matcher matcher;
  return first_failure(root, [&](const Node& node) -> std::optional<std::string> {
    if (matcher.run(table[static_cast<size_t>(node.kind)], node.children, nullptr)) return {};
    return mismatch(node);
  });
}

std::optional<std::string> check_views(const Node& root) {
  const std::array<Program, kKinds>& table = programs();
  Matcher matcher;
  return first_failure(root, [&](const Node& node) -> std::optional<std::string> {
    const Program& program = table[static_cast<size_t>(node.kind)];
    if (program.slot_count == 0) return {};
    Slot quick[kMaxSlots], direct[kMaxSlots], full[kMaxSlots];
    const bool greedy = run_greedy(program, node.children, quick);
    const bool planned = !program.plan.steps.empty() &&
                         run_plan(program.plan, program.slot_count, node.children, direct);
    if (!greedy && !planned) return {};  // the full matcher decides
    if (!matcher.run(program, node.children, full)) return "view of " + mismatch(node);
    for (size_t s = 0; s < program.slot_count; ++s) {
      if (greedy && (quick[s].first != full[s].first || quick[s].last != full[s].last)) {
        return describe(node) + ": slot " + std::to_string(s) + " differs";
      }
      if (planned && (direct[s].first != full[s].first || direct[s].last != full[s].last)) {
        return describe(node) + ": planned slot " + std::to_string(s) + " differs";
      }
    }
    return {};
  });
}

bool reads_directly(NodeKind kind) {
  return !programs()[static_cast<size_t>(kind)].plan.steps.empty();
}

void fill_slots(const Node& node, NodeKind kind, Slot* slots, size_t count) {
  const Program& program = programs()[static_cast<size_t>(kind)];
  if (node.kind != kind) {
    internal_error("view of " + std::string(kNames[static_cast<size_t>(kind)]) + " asked of " +
                   std::string(kNames[static_cast<size_t>(node.kind)]));
  }
  if (count != program.slot_count) internal_error("view does not match its layout's slots");
  if (!program.plan.steps.empty() &&
      run_plan(program.plan, program.slot_count, node.children, slots)) {
    return;
  }
  if (run_greedy(program, node.children, slots)) return;
  Matcher matcher;
  if (!matcher.run(program, node.children, slots)) internal_error("view of " + mismatch(node));
}

}  // namespace quorel::syntax
