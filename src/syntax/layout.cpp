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
// A table's classes are sets of a program's atoms, as bits of a word.
static_assert(kMaxThreads <= 64);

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
  if (e.node()) {
    if (atom.kind == Atom::Kind::Node) return e.node()->kind == atom.node;
    return atom.kind == Atom::Kind::Family && in_family(e.node()->kind, atom.family);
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

// ---- reading by table -----------------------------------------------------------
// The one thread of run_greedy below, with its choices worked out when the
// table is built: the children fall into a few classes (the node kinds,
// and the tokens, that the layout's atoms cannot tell apart), and a
// transition table says, for each pc the thread can be at and each class,
// which pc it goes to and which slot the child fills. A child then costs a
// lookup or two and the reading allocates nothing.
struct Table {
  static constexpr uint16_t kStuck = UINT16_MAX;
  uint8_t classes = 0;              // none: no table
  uint8_t node_class[kKinds] = {};  // by NodeKind
  uint8_t ident_class = 0;          // an identifier of none of `texts`
  uint8_t punct_class = 0;          // a punctuation of none of `chars`
  uint8_t literal_class = 0;
  uint8_t group_class = 0;
  std::vector<std::string_view> texts;  // the words of the layout's atoms
  std::vector<uint8_t> text_class;
  std::vector<char> chars;  // its one-character punctuations
  std::vector<uint8_t> char_class;
  // [state * classes + class]: kStuck, or the next state << 8 | (slot + 1).
  std::vector<uint16_t> next;
  std::vector<uint8_t> accepts;  // by state: the children may end there
};

struct Program {
  std::vector<Inst> code;
  size_t slot_count = 0;
  Table table;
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

// Fills the table of `program`, once, when the table is built. A child's
// class is the set of the program's atoms that take it, as bits by the
// order of the atoms in the program; the classes come from every node kind
// and from a token of every kind, with every word and character the layout
// names.
void tabulate(Program& program) {
  Table& table = program.table;
  const size_t size = program.code.size();
  std::vector<int> atom_of(size, -1);  // by pc: the atom's bit
  int atoms = 0;
  for (size_t pc = 0; pc < size; ++pc) {
    if (program.code[pc].op == Inst::Op::Atom) atom_of[pc] = atoms++;
  }
  std::vector<uint64_t> sets;
  auto class_of = [&](uint64_t set) {
    for (size_t c = 0; c < sets.size(); ++c) {
      if (sets[c] == set) return static_cast<uint8_t>(c);
    }
    sets.push_back(set);
    return static_cast<uint8_t>(sets.size() - 1);
  };
  uint64_t node_sets[kKinds] = {};
  for (size_t pc = 0; pc < size; ++pc) {
    const Inst& inst = program.code[pc];
    if (inst.op != Inst::Op::Atom) continue;
    const uint64_t bit = uint64_t{1} << atom_of[pc];
    if (inst.atom.kind == Atom::Kind::Node) {
      node_sets[static_cast<size_t>(inst.atom.node)] |= bit;
    } else if (inst.atom.kind == Atom::Kind::Family) {
      for (size_t k = 0; k < kKinds; ++k) {
        if (in_family(static_cast<NodeKind>(k), inst.atom.family)) node_sets[k] |= bit;
      }
    }
  }
  for (size_t k = 0; k < kKinds; ++k) table.node_class[k] = class_of(node_sets[k]);
  auto token_class = [&](const tokens::TokenTree& t) {
    uint64_t set = 0;
    for (size_t pc = 0; pc < size; ++pc) {
      const Inst& inst = program.code[pc];
      if (inst.op == Inst::Op::Atom && token_matches(inst.atom, t) &&
          inst.atom.kind != Atom::Kind::Node && inst.atom.kind != Atom::Kind::Family) {
        set |= uint64_t{1} << atom_of[pc];
      }
    }
    return class_of(set);
  };
  const tokens::Span span{};
  for (const Inst& inst : program.code) {
    if (inst.op != Inst::Op::Atom || inst.atom.kind != Atom::Kind::Text) continue;
    const std::string_view text = inst.atom.text;
    if (std::find(table.texts.begin(), table.texts.end(), text) == table.texts.end()) {
      table.texts.push_back(text);
      table.text_class.push_back(token_class(tokens::TokenTree::ident(text, span)));
    }
    if (text.size() == 1 &&
        std::find(table.chars.begin(), table.chars.end(), text[0]) == table.chars.end()) {
      table.chars.push_back(text[0]);
      table.char_class.push_back(
          token_class(tokens::TokenTree::punct(text[0], tokens::Spacing::Alone, span)));
    }
  }
  table.ident_class = token_class(tokens::TokenTree::ident("\x01", span));
  table.punct_class = token_class(tokens::TokenTree::punct('\x01', tokens::Spacing::Alone, span));
  table.literal_class = token_class(tokens::TokenTree::literal("0", span));
  table.group_class = token_class(
      tokens::TokenTree::group(tokens::Delimiter::Parenthesis, tokens::TokenStream(), span));

  // The states: the start and the pc after each atom.
  std::vector<int> state_of(size + 1, -1);
  std::vector<size_t> pcs{0};
  state_of[0] = 0;
  for (size_t pc = 0; pc < size; ++pc) {
    if (program.code[pc].op != Inst::Op::Atom || state_of[pc + 1] >= 0) continue;
    state_of[pc + 1] = static_cast<int>(pcs.size());
    pcs.push_back(pc + 1);
  }
  if (sets.size() > UINT8_MAX || pcs.size() > UINT8_MAX) internal_error("layout table too big");
  table.classes = static_cast<uint8_t>(sets.size());
  table.next.assign(pcs.size() * sets.size(), Table::kStuck);
  table.accepts.assign(pcs.size(), 0);
  for (size_t state = 0; state < pcs.size(); ++state) {
    const size_t pc = pcs[state];
    const uint16_t* first = program.closure.data() + program.closure_start[pc];
    const uint16_t* last = program.closure.data() + program.closure_start[pc + 1];
    for (const uint16_t* at = first; at != last; ++at) {
      if (program.code[*at].op == Inst::Op::Match) table.accepts[state] = 1;
    }
    for (size_t c = 0; c < sets.size(); ++c) {
      // As run_greedy: the first atom of the closure that takes the child.
      for (const uint16_t* at = first; at != last; ++at) {
        if (atom_of[*at] < 0 || !((sets[c] >> atom_of[*at]) & 1u)) continue;
        const int to = state_of[*at + 1u];
        const int slot = program.code[*at].atom.slot;
        table.next[state * sets.size() + c] = static_cast<uint16_t>(to << 8 | (slot + 1));
        break;
      }
    }
  }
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
    if (!slots_.empty()) tabulate(program);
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

// The programs of the kinds that have a view, by their place in kSlotLists:
// the views need only these, so the macro, which never verifies, compiles
// no other layout.
constexpr size_t kViews = std::size(kSlotLists);

// For each kind, its place in kSlotLists, or kViews when it has no view.
constexpr std::array<uint8_t, kKinds> view_places() {
  std::array<uint8_t, kKinds> places{};
  for (uint8_t& place : places) place = kViews;
  for (size_t v = 0; v < kViews; ++v) places[static_cast<size_t>(kSlotLists[v].kind)] = v;
  return places;
}
constexpr std::array<uint8_t, kKinds> kViewPlaces = view_places();
static_assert(kViews < UINT8_MAX);

const Program* view_program(NodeKind kind) {
  static const std::unique_ptr<std::array<Program, kViews>> table = [] {
    auto t = std::make_unique<std::array<Program, kViews>>();
    for (size_t v = 0; v < kViews; ++v) {
      const size_t k = static_cast<size_t>(kSlotLists[v].kind);
      (*t)[v] =
          Compiler(kSlotLists[v].kind, kLayouts[k], split_names(kSlotLists[v].names)).compile();
    }
    return t;
  }();
  const size_t place = kViewPlaces[static_cast<size_t>(kind)];
  return place < kViews ? &(*table)[place] : nullptr;
}

// ---- matching ----------------------------------------------------------------

// Reads `children` by the table of `program`: true when the children
// match the way run_greedy reads them, with `slots`, which come empty,
// filled as it would.
bool run_table(const Program& program, const Children& children, Slot* slots) {
  const Table& table = program.table;
  const uint16_t* next = table.next.data();
  const size_t classes = table.classes;
  size_t state = 0;
  const uint32_t count = static_cast<uint32_t>(children.size());
  for (uint32_t i = 0; i < count; ++i) {
    const Element& e = children[i];
    size_t c;
    if (e.is_node()) {
      c = table.node_class[static_cast<size_t>(e.node()->kind)];
    } else {
      const tokens::TokenTree& t = e.token();
      switch (t.kind()) {
        case tokens::TokenKind::Ident: {
          c = table.ident_class;
          if (t.raw()) break;  // `r#fn` is no keyword
          // The length and first letter rule out most words before a compare.
          const std::string_view text = t.text();
          for (size_t j = 0; j < table.texts.size(); ++j) {
            const std::string_view word = table.texts[j];
            if (word.size() == text.size() && word[0] == text[0] && word == text) {
              c = table.text_class[j];
              break;
            }
          }
          break;
        }
        case tokens::TokenKind::Punct: {
          c = table.punct_class;
          for (size_t j = 0; j < table.chars.size(); ++j) {
            if (t.is_punct(table.chars[j])) {
              c = table.char_class[j];
              break;
            }
          }
          break;
        }
        case tokens::TokenKind::Literal:
          c = table.literal_class;
          break;
        default:
          c = table.group_class;
          break;
      }
    }
    const uint16_t to = next[state * classes + c];
    if (to == Table::kStuck) return false;
    if (const int slot = (to & 0xff) - 1; slot >= 0) {
      Slot& out = slots[slot];
      if (out.first == Slot::kNone) {
        out.first = i;
        out.front = e;
      }
      out.last = i;
      out.back = e;
    }
    state = to >> 8;
  }
  return table.accepts[state] != 0;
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
    if (e.node()) {
      out += kNames[static_cast<size_t>(e.node()->kind)];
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
      if (const Node* child = node->children[i].node()) work.push_back(child);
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
    const bool planned = run_table(program, node.children, direct);
    if (planned != greedy) return describe(node) + ": the table and the thread disagree";
    if (!greedy) return {};  // the full matcher decides
    if (!matcher.run(program, node.children, full)) return "view of " + mismatch(node);
    for (size_t s = 0; s < program.slot_count; ++s) {
      if (greedy && (quick[s].first != full[s].first || quick[s].last != full[s].last)) {
        return describe(node) + ": slot " + std::to_string(s) + " differs";
      }
      if (planned && (direct[s].first != full[s].first || direct[s].last != full[s].last)) {
        return describe(node) + ": tabled slot " + std::to_string(s) + " differs";
      }
    }
    return {};
  });
}

namespace {

// What fill_slots does when the table cannot read the children: the
// matcher, on the native stack, decides, or the view is a defect. Kept out
// of fill_slots so that the common path carries no matcher and no strings.
[[gnu::noinline]] void fill_slots_slowly(const Node& node, NodeKind kind, const Program* program,
                                         Slot* slots, size_t count) {
  if (!program) internal_error("a view of a kind without slots");
  if (node.kind != kind) {
    internal_error("view of " + std::string(kNames[static_cast<size_t>(kind)]) + " asked of " +
                   std::string(kNames[static_cast<size_t>(node.kind)]));
  }
  if (count != program->slot_count) internal_error("view does not match its layout's slots");
  for (size_t s = 0; s < count; ++s) slots[s] = Slot{};  // what the table left
  Matcher matcher;
  if (!matcher.run(*program, node.children, slots)) internal_error("view of " + mismatch(node));
}

}  // namespace

void fill_slots(const Node& node, NodeKind kind, Slot* slots, size_t count) {
  const Program* program = view_program(kind);
  if (program && node.kind == kind && count == program->slot_count &&
      run_table(*program, node.children, slots)) {
    return;
  }
  fill_slots_slowly(node, kind, program, slots, count);
}

}  // namespace quorel::syntax
