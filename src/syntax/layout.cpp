#include "syntax/layout.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "syntax/error.h"
#include "syntax/node_class.h"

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

// ---- atoms -----------------------------------------------------------------

enum class Family { Expr, Type, Pat, Item, Stmt, Bound, Pred, GenericParam, GenericArg, Node };

struct Atom {
  enum class Kind : uint8_t { Node, Family, AnyToken, Ident, Literal, Punct, Group, Text };
  Kind kind = Kind::AnyToken;
  NodeKind node = NodeKind::Verbatim;
  Family family = Family::Node;
  std::string_view text;
};

bool in_family(NodeKind k, Family family) {
  switch (family) {
    case Family::Expr:
      return is_expression(k);
    case Family::Type:
      return is_type(k);
    case Family::Pat:
      return is_pattern(k);
    case Family::Item:
      return is_item(k);
    case Family::Stmt:
      return k == NodeKind::LetStmt || k == NodeKind::ExprStmt || k == NodeKind::MacroStmt ||
             k == NodeKind::EmptyStmt || is_item(k);
    case Family::Bound:
      return k == NodeKind::TraitBound || k == NodeKind::ParenBound || k == NodeKind::Lifetime ||
             k == NodeKind::UseBound;
    case Family::Pred:
      return k == NodeKind::LifetimePredicate || k == NodeKind::TypePredicate;
    case Family::GenericParam:
      return k == NodeKind::LifetimeParam || k == NodeKind::TypeParam || k == NodeKind::ConstParam;
    case Family::GenericArg:
      return k == NodeKind::LifetimeArg || k == NodeKind::TypeArg || k == NodeKind::ConstArg ||
             k == NodeKind::AssocBinding || k == NodeKind::AssocConstraint;
    case Family::Node:
      return true;
  }
  return false;
}

bool matches(const Atom& atom, const Element& e) {
  if (e.node) {
    if (atom.kind == Atom::Kind::Node) return e.node->kind == atom.node;
    return atom.kind == Atom::Kind::Family && in_family(e.node->kind, atom.family);
  }
  const tokens::TokenTree& t = e.token();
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

// ---- compiling a layout ------------------------------------------------------
// A layout becomes a program for a Pike-style matcher: every thread of the
// pattern advances together over the children, so matching is linear in
// the number of children whatever the pattern.

struct Inst {
  enum class Op : uint8_t { Atom, Split, Jump, Match };
  Op op;
  Atom atom;
  int x = 0, y = 0;
};
using Program = std::vector<Inst>;

class Compiler {
 public:
  Compiler(NodeKind kind, std::string_view source) : kind_(kind), src_(source) {}

  Program compile() {
    Expr whole = alternatives();
    if (peek() != '\0') fail("unexpected character");
    emit(whole);
    program_.push_back(Inst{Inst::Op::Match, {}});
    return std::move(program_);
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
      e.atom = atom();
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
    size_t start = pos_;
    while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])))) ++pos_;
    std::string_view word = src_.substr(start, pos_ - start);
    if (word.empty()) fail("expected an atom");
    struct Named {
      std::string_view name;
      Atom::Kind kind;
      Family family;
    };
    static constexpr Named kWords[] = {
        {"tok", Atom::Kind::AnyToken, Family::Node},
        {"ident", Atom::Kind::Ident, Family::Node},
        {"lit", Atom::Kind::Literal, Family::Node},
        {"punct", Atom::Kind::Punct, Family::Node},
        {"group", Atom::Kind::Group, Family::Node},
        {"expr", Atom::Kind::Family, Family::Expr},
        {"type", Atom::Kind::Family, Family::Type},
        {"pat", Atom::Kind::Family, Family::Pat},
        {"item", Atom::Kind::Family, Family::Item},
        {"stmt", Atom::Kind::Family, Family::Stmt},
        {"bound", Atom::Kind::Family, Family::Bound},
        {"pred", Atom::Kind::Family, Family::Pred},
        {"gparam", Atom::Kind::Family, Family::GenericParam},
        {"garg", Atom::Kind::Family, Family::GenericArg},
        {"node", Atom::Kind::Family, Family::Node},
    };
    for (const Named& n : kWords) {
      if (n.name == word) {
        a.kind = n.kind;
        a.family = n.family;
        return a;
      }
    }
    for (size_t k = 0; k < kKinds; ++k) {
      if (kNames[k] == word) {
        a.kind = Atom::Kind::Node;
        a.node = static_cast<NodeKind>(k);
        return a;
      }
    }
    fail("unknown name `" + std::string(word) + "`");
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
  size_t pos_ = 0;
  Program program_;
};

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

class Matcher {
 public:
  bool run(const Program& program, const Children& children) {
    marks_.assign(program.size(), 0);
    generation_ = 0;
    current_.clear();
    add(program, current_, 0);
    for (const Element& e : children) {
      next_.clear();
      ++generation_;
      for (int pc : current_) {
        const Inst& inst = program[static_cast<size_t>(pc)];
        if (inst.op == Inst::Op::Atom && matches(inst.atom, e)) add(program, next_, pc + 1);
      }
      std::swap(current_, next_);
      if (current_.empty()) return false;
    }
    for (int pc : current_) {
      if (program[static_cast<size_t>(pc)].op == Inst::Op::Match) return true;
    }
    return false;
  }

 private:
  // Adds `pc` and everything reachable from it without reading a child.
  void add(const Program& program, std::vector<int>& list, int pc) {
    std::vector<int>& stack = stack_;
    stack.assign(1, pc);
    while (!stack.empty()) {
      int at = stack.back();
      stack.pop_back();
      size_t i = static_cast<size_t>(at);
      if (marks_[i] == generation_ + 1) continue;
      marks_[i] = generation_ + 1;
      const Inst& inst = program[i];
      if (inst.op == Inst::Op::Jump) {
        stack.push_back(inst.x);
      } else if (inst.op == Inst::Op::Split) {
        stack.push_back(inst.y);
        stack.push_back(inst.x);
      } else {
        list.push_back(at);
      }
    }
  }

  std::vector<uint32_t> marks_;
  uint32_t generation_ = 0;
  std::vector<int> current_, next_, stack_;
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

}  // namespace

std::string_view node_layout(NodeKind kind) {
  return kLayouts[static_cast<size_t>(kind)];
}

std::optional<std::string> verify(const Node& root) {
  const std::array<Program, kKinds>& table = programs();
  Matcher matcher;
  std::vector<const Node*> work{&root};
  while (!work.empty()) {
    const Node* node = work.back();
    work.pop_back();
    if (!matcher.run(table[static_cast<size_t>(node->kind)], node->children)) {
      return describe(*node) + " does not match `" +
             std::string(kLayouts[static_cast<size_t>(node->kind)]) + "`";
    }
    for (size_t i = node->children.size(); i-- > 0;) {
      if (const Node* child = node->children[i].node) work.push_back(child);
    }
  }
  return std::nullopt;
}

}  // namespace quorel::syntax
