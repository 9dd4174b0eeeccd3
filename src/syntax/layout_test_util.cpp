/*
 * Compiles the layout string of each node kind into a small program, runs it over the children of
 * a tree's nodes, and reports the first node that fails. Compiler parses a layout into an Expr
 * tree and emits Inst code, and close then lists what each instruction leads to; programs() does
 * this for all kinds on first use and keeps the table. Matcher steps a list of threads over the
 * children, one child at a time. verify and check_views share the walk in first_failure: one asks
 * whether the children match, the other also compares the captured slots with the generated view.
 */
#include "syntax/layout_test_util.h"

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

#include "syntax/dump.h"
#include "syntax/error.h"
#include "syntax/generated_views_test_util.h"
#include "syntax/keywords.h"
#include "syntax/node_class.h"
#include "syntax/view.h"

namespace quorel::syntax {

namespace {

// NodeKind is expanded from the same table, so index k here is the kind with value k. The casts
// between the two, here and in kLayouts, rest on that order.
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

// A thread's captures live in fixed arrays, so layouts stay within these
// (checked when they are compiled).
constexpr size_t kMaxSlots = 8;
// Bounds the pcs that index marks_ in Matcher, which does no check of its own while running.
constexpr size_t kMaxProgram = 96;
// A list holds at most one thread per Atom or Match instruction, so this limits their number in a
// layout, not the number of children.
constexpr size_t kMaxThreads = 48;

// ---- atoms -----------------------------------------------------------------

struct Atom {
  enum class Kind : uint8_t {
    Node,
    Family,
    AnyNode,
    AnyToken,
    Ident,
    Name,
    Literal,
    Punct,
    Group,
    Text
  };
  Kind kind = Kind::AnyToken;
  NodeKind node = NodeKind::Verbatim;
  Family family = Family::Part;
  // For Text atoms: a view into the literal in kLayouts, so a program can outlive the Compiler
  // that built it.
  std::string_view text;
  int8_t slot = -1;  // the slot a child it matches goes to, or none
};

bool token_matches(const Atom& atom, const tokens::TokenTree& t) {
  switch (atom.kind) {
    case Atom::Kind::AnyToken:
      return true;
    case Atom::Kind::Ident:
      return t.is_ident();
    case Atom::Kind::Name:
      // A raw identifier counts as a name even when its text is a keyword. Otherwise `_` and
      // reserved keywords are refused, which Ident does not do.
      return t.is_ident() && (t.raw() || (t.text() != "_" && !is_reserved_keyword(t.text())));
    case Atom::Kind::Literal:
      return t.is_literal();
    case Atom::Kind::Punct:
      return t.is_punct();
    case Atom::Kind::Group:
      return t.is_group();
    case Atom::Kind::Text:
      // A single character is compared as punctuation unless the token is an identifier, so a
      // one-letter word can still match. Longer text is compared with identifiers only, so a
      // layout spells punctuation one character per atom.
      return atom.text.size() == 1 && !t.is_ident() ? t.is_punct(atom.text[0])
                                                    : t.is_ident(atom.text);
    default:
      return false;
  }
}

// Nodes and tokens never satisfy each other's atoms: a node fails even `tok`, and a token fails
// the Node, Family and AnyNode atoms through the default case of token_matches.
bool matches(const Atom& atom, const Element& e) {
  if (e.node()) {
    if (atom.kind == Atom::Kind::Node) return e.node()->kind == atom.node;
    return atom.kind == Atom::Kind::AnyNode ||
           (atom.kind == Atom::Kind::Family && in_family(e.node()->kind, atom.family));
  }
  return token_matches(atom, e.token());
}

// ---- compiling a layout ------------------------------------------------------
// A layout becomes a program for a Pike-style matcher: every thread of the
// pattern advances together over the children, so matching is linear in
// the number of children whatever the pattern. Threads keep the order of
// their priority (the first alternative, and the longer repetition, first),
// so where a layout could split the children two ways the slots are those
// of the first, the reading gen_views.py holds the views to.

struct Inst {
  enum class Op : uint8_t { Atom, Split, Jump, Match };
  Op op;
  Atom atom;
  // Targets as pcs. Split prefers x over y, Jump uses x alone, and an Atom that matches goes on at
  // the next pc, so neither field matters to it.
  int x = 0, y = 0;
};

struct Program {
  std::vector<Inst> code;
  size_t slot_count = 0;
  // For each pc, the Atom and Match pcs reachable from it without reading a
  // child, in the order of priority: closure[closure_start[pc] ..
  // closure_start[pc + 1]).
  std::vector<uint16_t> closure;
  // Has one entry more than code, so the end of the last closure can be read like any other. For
  // `expr?` the code is Split(1, 2), Atom, Match; closure is 1 2 1 2 and closure_start is 0 2 3 4.
  std::vector<uint16_t> closure_start;
};

// Fills the closures of `program`, once, when it is compiled.
void close(Program& program) {
  const std::vector<Inst>& code = program.code;
  std::vector<bool> seen;
  std::vector<size_t> stack;
  for (size_t pc = 0; pc < code.size(); ++pc) {
    // Fits 16 bits: compile has already limited the code to 96 instructions, 48 of them Atom or
    // Match, so the closures total at most 96 * 48 = 4608 entries.
    program.closure_start.push_back(static_cast<uint16_t>(program.closure.size()));
    seen.assign(code.size(), false);
    stack.assign(1, pc);
    while (!stack.empty()) {
      size_t at = stack.back();
      stack.pop_back();
      // Keeps each pc at its first place, the one of highest priority. It also ends loops that
      // read no child: in `(expr?)*` the jump leads back to a split already seen.
      if (seen[at]) continue;
      seen[at] = true;
      const Inst& inst = code[at];
      if (inst.op == Inst::Op::Jump) {
        stack.push_back(static_cast<size_t>(inst.x));
      } else if (inst.op == Inst::Op::Split) {
        // The stack returns the last push first, so y goes in before x to have everything reached
        // through x listed ahead of it.
        stack.push_back(static_cast<size_t>(inst.y));
        stack.push_back(static_cast<size_t>(inst.x));
      } else {
        program.closure.push_back(static_cast<uint16_t>(at));
      }
    }
  }
  program.closure_start.push_back(static_cast<uint16_t>(program.closure.size()));
}

class Compiler {
 public:
  Compiler(NodeKind kind, std::string_view source) : kind_(kind), src_(source) {}

  // The slots are the labels, in the order they first appear, as the views
  // number them.
  Program compile() {
    Expr whole = alternatives();
    // alternatives() stops at a `)` that nothing opened, so a layout such as `expr)` is caught
    // here.
    if (peek() != '\0') fail("unexpected character");
    emit(whole);
    program_.push_back(Inst{Inst::Op::Match, {}});
    // Counts Match along with the atoms, since those are the instructions that threads wait at;
    // splits and jumps are resolved in the closures.
    size_t atoms = 0;
    for (const Inst& inst : program_)
      atoms += inst.op != Inst::Op::Split && inst.op != Inst::Op::Jump;
    if (program_.size() > kMaxProgram || atoms > kMaxThreads) fail("layout too long");
    Program program{std::move(program_), slots_.size(), {}, {}};
    close(program);
    return program;
  }

 private:
  // Only Kind::Atom uses `atom`. Opt, Star and Plus have exactly one part, Alt has at least two
  // once alternatives() returns it, and Seq may have none.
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

  // May be empty, as in `(expr|)` or an empty layout. An empty sequence emits no code, so it
  // matches without reading a child.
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
      // Read without skipping spaces: a quantifier must touch what it repeats. In `expr *` the
      // star would be taken for the start of a new item and fail.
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
      // Quantifiers nest from the inside out, so `expr+?` is an optional Plus, not a repetition
      // that prefers to be short.
      Expr wrapped{k, {}, {}};
      wrapped.parts.push_back(std::move(e));
      e = std::move(wrapped);
    }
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
      // `A|B` becomes 0: Split(1, 3), 1: A, 2: Jump 4, 3: B. The jumps are collected because the
      // end of the last alternative is not known until it has been emitted. Splits are patched by
      // index, since emitting more code may move program_.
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
      // `A*` becomes 0: Split(1, 3), 1: A, 2: Jump 0. Another round is the preferred branch, which
      // makes the longer repetition win.
      case Expr::Kind::Star: {
        size_t split = push(Inst{Inst::Op::Split, {}});
        program_[split].x = here();
        emit(e.parts[0]);
        push(Inst{Inst::Op::Jump, {}, static_cast<int>(split)});
        program_[split].y = here();
        return;
      }
      // `A+` becomes 0: A, 1: Split(0, 2), so A is read once before there is a choice to leave.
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
      // The word was not a label, or there was none; go back so that atom() reads it from the
      // start.
      pos_ = start;
      return atom();
    }
    ++pos_;
    // A label used again shares its slot, so in "a:expr (`,` a:expr)*" both atoms feed slot 0,
    // which ends up spanning the first to the last expression.
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot] != label) ++slot;
    if (slot == slots_.size()) slots_.push_back(label);
    if (slots_.size() > kMaxSlots) fail("too many slots");
    // Checked here because atom() would skip the space and accept the label. A group cannot be
    // labeled, since the slot is stored in a single Atom.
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
      Family family;
    };
    static constexpr Named kWords[] = {
        {"tok", Atom::Kind::AnyToken, Family::Part},
        {"ident", Atom::Kind::Ident, Family::Part},
        {"name", Atom::Kind::Name, Family::Part},
        {"lit", Atom::Kind::Literal, Family::Part},
        {"punct", Atom::Kind::Punct, Family::Part},
        {"group", Atom::Kind::Group, Family::Part},
        {"expr", Atom::Kind::Family, Family::Expr},
        {"type", Atom::Kind::Family, Family::Type},
        {"pat", Atom::Kind::Family, Family::Pattern},
        {"item", Atom::Kind::Family, Family::Item},
        {"stmt", Atom::Kind::Family, Family::Stmt},
        {"bound", Atom::Kind::Family, Family::Bound},
        {"pred", Atom::Kind::Family, Family::Pred},
        {"gparam", Atom::Kind::Family, Family::GenericParam},
        {"garg", Atom::Kind::Family, Family::GenericArg},
        {"node", Atom::Kind::AnyNode, Family::Part},
    };
    // These words are looked up before the kind names, so a kind spelled like one of them could
    // not be named in a layout.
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
  size_t pos_ = 0;
  std::vector<Inst> program_;
};

// The first call compiles the layouts of all kinds, so a malformed one is reported even if no node
// of its kind is ever checked.
const std::array<Program, kKinds>& programs() {
  static const std::unique_ptr<std::array<Program, kKinds>> table = [] {
    auto t = std::make_unique<std::array<Program, kKinds>>();
    for (size_t k = 0; k < kKinds; ++k) {
      (*t)[k] = Compiler(static_cast<NodeKind>(k), kLayouts[k]).compile();
    }
    return t;
  }();
  return *table;
}

// ---- matching ----------------------------------------------------------------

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
    // Only the part this program uses is cleared. Generations start at 1, so a zero mark means not
    // yet added.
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
      // Makes all earlier marks stale at once, with no clearing between children.
      ++generation_;
      for (size_t t = 0; t < current->size; ++t) {
        const Thread& thread = current->threads[t];
        const Inst& inst = code[thread.pc];
        // Match threads are dropped while children remain, so a layout has to account for every
        // child. pc + 1 stays within the code because Match is always last.
        if (inst.op == Inst::Op::Atom && matches(inst.atom, e)) {
          add(program, *next, thread.pc + 1, thread.captures, inst.atom.slot, child);
        }
      }
      std::swap(current, next);
      if (current->size == 0) return false;
    }
    // The program has one Match instruction, so at most one thread here is at it. With no
    // children, this looks at the threads of the initial closure.
    for (size_t t = 0; t < current->size; ++t) {
      const Thread& thread = current->threads[t];
      if (code[thread.pc].op != Inst::Op::Match) continue;
      for (size_t s = 0; 2 * s < captures_; ++s) {
        Slot& slot = slots[s];
        slot.first = thread.captures[2 * s];
        slot.last = thread.captures[2 * s + 1];
        // A slot that took no child has kNone for its indexes, and its front and back are left
        // untouched.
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
      // The first thread to reach a pc keeps it, and later ones, of lower priority, are dropped.
      // For `a:expr? b:expr?` over one expression, the thread through `a` reaches Match first, so
      // a is 0..0 and b stays empty. This also keeps the list within kMaxThreads.
      if (marks_[*at] == generation_) continue;
      marks_[*at] = generation_;
      Thread& thread = list.threads[list.size++];
      thread.pc = *at;
      // The whole array, a copy of fixed size, is cheaper than a loop.
      std::memcpy(thread.captures, from, sizeof thread.captures);
      if (slot >= 0) {
        uint32_t* own = thread.captures + 2 * slot;
        // The first index is set once and the last moves on with each match: `x:expr*` over three
        // expressions gives 0 and 2.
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

std::string mismatch(const Node& node) {
  return dump_children(node) + " does not match `" +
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
    // Pushed from last to first, so the leftmost child is popped next and its whole subtree is
    // checked before its siblings. The explicit stack keeps deep trees from recursing.
    for (size_t i = node->children.size(); i-- > 0;) {
      if (const Node* child = node->children[i].node()) work.push_back(child);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> verify(const Node& root) {
  const std::array<Program, kKinds>& table = programs();
  // One matcher serves the whole walk, since run() resets what it reads from an earlier node.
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
    const std::string_view* names = nullptr;
    const size_t count = view_slot_names(node.kind, &names);
    // Compared before any slot is read, so `count` is also within kMaxSlots, the size of the two
    // arrays below.
    if (count != program.slot_count) return dump_children(node) + ": not the layout's slots";
    if (count == 0) return {};
    Slot full[kMaxSlots];
    // A node that does not match its layout is passed over here and left for verify to report.
    if (!matcher.run(program, node.children, full)) return {};  // the view would throw
    Slot viewed[kMaxSlots];
    view_slots(node, viewed);
    for (size_t s = 0; s < count; ++s) {
      // Indexes alone are compared, with kNone on both sides when a slot is empty. The order of
      // `names` must be that of the labels' first appearance, as s indexes both.
      if (viewed[s].first != full[s].first || viewed[s].last != full[s].last) {
        return dump_children(node) + ": slot `" + std::string(names[s]) + "` differs";
      }
    }
    return {};
  });
}

}  // namespace quorel::syntax
