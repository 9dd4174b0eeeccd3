#!/usr/bin/env python3
"""Writes the typed views of the syntax tree from the node-kind table.

Every kind whose layout in node_kinds*.def labels atoms (`async_kw:`async`?`)
gets a view struct `<Kind>View` with one Slot per label, in the order the
labels first appear, and a reader that fills them in one left-to-right walk
over the children: straight-line code per kind, deciding by node kind and
token text. It writes

  views.generated.h            the view structs
  views.generated.cpp          their readers
  generated_views_test_util.h  every view's slots by kind, for tests

A layout is refused here, not at run time: an unknown name in any layout, a
label on a group, and a labelled layout that the walk cannot read, that is
one where the walk, which decides by the next child alone, would refuse
children the layout matches (`a:tok* `>``, `(PathType `for`)? type`), or
would read them otherwise than the first reading in the layout's order of
preference (as the matcher of layout_test_util.h reads). Such a layout must
be written so that the next child decides.

usage: gen_views.py            rewrite the generated files
       gen_views.py --check    fail, with a diff, when they are stale
       gen_views.py --self-test
"""

import argparse
import difflib
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
TABLE = HERE / "node_kinds.def"
KEYWORDS = HERE / "keywords.def"

# The layout words for families of kinds, and the family of the node-kind
# table (node_class.h) each names; `node` is any node.
FAMILY_WORDS = {
    "expr": "Expr", "type": "Type", "pat": "Pattern", "item": "Item", "stmt": "Stmt",
    "bound": "Bound", "pred": "Pred", "gparam": "GenericParam", "garg": "GenericArg",
}
FAMILIES = ["Item", "Type", "Expr", "Pattern", "Stmt", "Bound", "Pred", "GenericParam",
            "GenericArg", "Part"]
# `name` is an identifier that can name something: raw, or neither a reserved
# keyword (keywords.def) nor `_`.
TOKEN_WORDS = {"tok", "ident", "name", "lit", "punct", "group"}
WORD = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
ROW = re.compile(r'^QUOREL_NODE\((\w+), (\w+), "([^"\\]*)"\)')


class LayoutError(Exception):
    pass


# ---- the table ---------------------------------------------------------------


def read_table(path=TABLE):
    """The rows of the table, following its #includes: (kind, family, layout)."""
    rows = []
    for line in path.read_text().splitlines():
        include = re.match(r'^#include "syntax/(node_kinds\w*\.def)"', line)
        if include:
            rows += read_table(path.parent / include.group(1))
        elif line.startswith("QUOREL_NODE("):
            row = ROW.match(line)
            if not row:
                raise LayoutError(f"{path.name}: cannot read `{line}`")
            rows.append(row.groups())
    return rows


def read_reserved(path=KEYWORDS):
    """The reserved keywords of keywords.def."""
    rows = re.findall(r'^QUOREL_KEYWORD\("(\w+)", ([^)]*)\)', path.read_text(), re.M)
    return {word for word, properties in rows if "Reserved" in properties.split(" | ")}


# ---- layouts -----------------------------------------------------------------


class Atom:
    """One child: `what` is node, family, anynode, tok, ident, lit, punct, group or text."""

    def __init__(self, what, value, slot):
        self.what, self.value, self.slot = what, value, slot


class Expr:
    """`op` is atom, seq, alt, opt, star or plus."""

    def __init__(self, op, parts=(), atom=None):
        self.op, self.parts, self.atom = op, list(parts), atom


def parse_layout(kind, src, kinds):
    """The layout `src` of `kind` as an Expr tree, and its atoms in order."""
    pos = 0
    atoms = []

    def fail(what):
        raise LayoutError(f"layout of {kind}: {what} at {pos}: `{src}`")

    def peek():
        nonlocal pos
        while pos < len(src) and src[pos] == " ":
            pos += 1
        return src[pos] if pos < len(src) else ""

    def word():
        nonlocal pos
        start = pos
        while pos < len(src) and (src[pos].isalnum() or src[pos] == "_"):
            pos += 1
        return src[start:pos]

    def atom(slot):
        nonlocal pos
        peek()
        if pos < len(src) and src[pos] == "`":
            end = src.find("`", pos + 1)
            if end < 0 or end == pos + 1:
                fail("bad token")
            text = src[pos + 1:end]
            pos = end + 1
            if not WORD.match(text) and len(text) != 1:
                fail(f"`{text}` is neither a word nor one punctuation character")
            a = Atom("text", text, slot)
        else:
            name = word()
            if not name:
                fail("expected an atom")
            if name in TOKEN_WORDS:
                a = Atom(name, None, slot)
            elif name == "node":
                a = Atom("anynode", None, slot)
            elif name in FAMILY_WORDS:
                a = Atom("family", FAMILY_WORDS[name], slot)
            elif name in kinds:
                a = Atom("node", name, slot)
            else:
                fail(f"unknown name `{name}`")
        atoms.append(a)
        return Expr("atom", atom=a)

    def labeled_atom():
        nonlocal pos
        peek()
        start = pos
        label = word()
        if not label or pos >= len(src) or src[pos] != ":":
            pos = start
            return atom(None)
        pos += 1
        if pos >= len(src) or src[pos] in " (":
            fail("a label names the one atom after it")
        return atom(label)

    def item():
        nonlocal pos
        if peek() == "(":
            pos += 1
            e = alternatives()
            if peek() != ")":
                fail("expected `)`")
            pos += 1
        else:
            e = labeled_atom()
        while pos < len(src) and src[pos] in "?*+":
            e = Expr({"?": "opt", "*": "star", "+": "plus"}[src[pos]], [e])
            pos += 1
        return e

    def sequence():
        parts = []
        while peek() not in ("", "|", ")"):
            parts.append(item())
        return Expr("seq", parts)

    def alternatives():
        nonlocal pos
        branches = [sequence()]
        while peek() == "|":
            pos += 1
            branches.append(sequence())
        return branches[0] if len(branches) == 1 else Expr("alt", branches)

    whole = alternatives()
    if peek():
        fail("unexpected character")
    return whole, atoms


# ---- what a child is -----------------------------------------------------------
# The children a layout can tell apart: every node kind, an identifier of each
# word the layout names, a reserved keyword it does not name and a name, a
# punctuation of each character it names and one of none, a literal and a
# group. A raw identifier is a name.


def child_classes(kinds, atoms, reserved):
    texts = {a.value for a in atoms if a.what == "text"}
    words = sorted(t for t in texts if WORD.match(t))
    chars = sorted(t for t in texts if len(t) == 1 and (t == "_" or not WORD.match(t)))
    keyword = sorted(reserved - texts)[:1]
    return ([("node", k) for k in kinds] + [("ident", w) for w in words + keyword]
            + [("ident", None)] + [("punct", c) for c in chars]
            + [("punct", None), ("lit", None), ("group", None)])


class Grammar:
    """What the table says of kinds and words: each kind's family, and the
    reserved keywords."""

    def __init__(self, family_of, reserved):
        self.family_of, self.reserved = family_of, reserved

    def in_family(self, kind, family):
        # An item stands as a statement too (node_class.h says the same).
        own = self.family_of[kind]
        return own == family or (family == "Stmt" and own == "Item")


def takes(atom, child, grammar):
    what, value = child
    if atom.what == "node":
        return child == ("node", atom.value)
    if atom.what == "family":
        return what == "node" and grammar.in_family(value, atom.value)
    if atom.what == "anynode":
        return what == "node"
    if atom.what == "tok":
        return what != "node"
    if atom.what == "name":
        return what == "ident" and (value is None
                                    or (value != "_" and value not in grammar.reserved))
    if atom.what == "text":
        # `_` comes as an identifier or as a punctuation.
        return child in (("ident", atom.value), ("punct", atom.value))
    return what == atom.what


# ---- the reading by preference --------------------------------------------------
# The layout as a program of atoms, splits (first choice first) and jumps, as
# the matcher of layout_test_util.cpp compiles it. Taking, at each child, the
# first atom of the closure that takes it reads as that matcher does whenever
# it reads the children at all.


def compile_program(expr):
    code = []

    def emit(e):
        if e.op == "atom":
            code.append(["atom", e.atom])
        elif e.op == "seq":
            for p in e.parts:
                emit(p)
        elif e.op == "alt":
            jumps = []
            for branch in e.parts[:-1]:
                split = len(code)
                code.append(["split", split + 1, None])
                emit(branch)
                jumps.append(len(code))
                code.append(["jump", None])
                code[split][2] = len(code)
            emit(e.parts[-1])
            for j in jumps:
                code[j][1] = len(code)
        elif e.op == "opt":
            split = len(code)
            code.append(["split", split + 1, None])
            emit(e.parts[0])
            code[split][2] = len(code)
        elif e.op == "star":
            split = len(code)
            code.append(["split", split + 1, None])
            emit(e.parts[0])
            code.append(["jump", split])
            code[split][2] = len(code)
        else:
            start = len(code)
            emit(e.parts[0])
            code.append(["split", start, len(code) + 1])

    emit(expr)
    code.append(["match"])
    closures = []
    for pc in range(len(code)):
        seen, stack, out = set(), [pc], []
        while stack:
            at = stack.pop()
            if at in seen:
                continue
            seen.add(at)
            inst = code[at]
            if inst[0] == "jump":
                stack.append(inst[1])
            elif inst[0] == "split":
                stack += [inst[2], inst[1]]
            else:
                out.append(at)
        closures.append(out)
    return code, closures


# ---- the generated walk ------------------------------------------------------------
# Statements: ("take", atom) reads one child that the atom must take;
# ("if", atoms, then, else) and ("while", atoms, body) test whether the next
# child is one that one of `atoms` takes; ("do", body, atoms) runs the body,
# then again while the test holds.


def nullable(e):
    if e.op == "atom":
        return False
    if e.op == "seq":
        return all(nullable(p) for p in e.parts)
    if e.op == "alt":
        return any(nullable(p) for p in e.parts)
    return e.op != "plus" or nullable(e.parts[0])


def first(e):
    """The atoms that may take the first child of `e`, in order."""
    if e.op == "atom":
        return [e.atom]
    out = []
    for p in e.parts:
        out += [a for a in first(p) if a not in out]
        if e.op == "seq" and not nullable(p):
            break
    return out


def walk_of(kind, whole):
    def fail(what):
        raise LayoutError(f"layout of {kind}: {what}")

    def gen(e):
        if e.op == "atom":
            return [("take", e.atom)]
        if e.op == "seq":
            return [s for p in e.parts for s in gen(p)]
        body = e.parts[0]
        if e.op == "opt":
            return gen(body) if nullable(body) else [("if", first(body), gen(body), [])]
        if e.op == "star":
            if nullable(body):
                fail("a repeated part that may be empty")
            return [("while", first(body), gen(body))]
        if e.op == "plus":
            if nullable(body):
                fail("a repeated part that may be empty")
            return [("do", gen(body), first(body))]
        if any(nullable(b) for b in e.parts[:-1]):
            fail("an alternative that may be empty before the last")
        out = gen(e.parts[-1])
        for b in reversed(e.parts[:-1]):
            out = [("if", first(b), gen(b), out)]
        return out

    return gen(whole)


class Point:
    """A point of the walk as a graph: take an atom, test the next child, or end."""

    def __init__(self, op, atom=None, atoms=None):
        self.op, self.atom, self.atoms = op, atom, atoms
        self.next = self.yes = self.no = None


def graph_of(stmts):
    def build(stmts, k):
        for s in reversed(stmts):
            if s[0] == "take":
                p = Point("take", atom=s[1])
                p.next = k
            elif s[0] == "if":
                p = Point("test", atoms=s[1])
                p.yes, p.no = build(s[2], k), build(s[3], k)
            elif s[0] == "while":
                p = Point("test", atoms=s[1])
                p.yes, p.no = build(s[2], p), k
            else:
                test = Point("test", atoms=s[2])
                test.no = k
                test.yes = p = build(s[1], test)
            k = p
        return k

    return build(stmts, Point("end"))


def walk_step(point, child, grammar):
    """(the atom that takes the next child, the point after it), or None when refused."""
    while point.op == "test":
        point = point.yes if any(takes(a, child, grammar) for a in point.atoms) else point.no
    if point.op == "take" and takes(point.atom, child, grammar):
        return point.atom, point.next
    return None


def walk_accepts(point):
    while point.op == "test":
        point = point.no
    return point.op == "end"


def check_walk(kind, expr, atoms, stmts, kinds, grammar):
    """Refuses the layout unless the walk reads everything it matches, and as
    the first reading by preference: the walk, that reading and the set of all
    readings go side by side over every sequence of children the layout tells
    apart."""
    code, closures = compile_program(expr)
    classes = child_classes(kinds, atoms, grammar.reserved)

    def preferred_step(pc, child):
        for at in closures[pc]:
            if code[at][0] == "atom" and takes(code[at][1], child, grammar):
                return code[at][1], at + 1
        return None

    def every_step(pcs, child):
        return frozenset(at + 1 for pc in pcs for at in closures[pc]
                         if code[at][0] == "atom" and takes(code[at][1], child, grammar))

    def may_end(pcs):
        return any(code[at][0] == "match" for pc in pcs for at in closures[pc])

    def show(path):
        return " ".join(str(c[1] or c[0]) for c in path) or "no children"

    start = (graph_of(stmts), 0, frozenset([0]))
    paths = {start: []}
    work = [start]
    while work:
        state = work.pop()
        point, pc, pcs = state
        path = paths[state]
        if may_end(pcs) and not walk_accepts(point):
            raise LayoutError(f"layout of {kind}: the walk refuses `{show(path)}`, "
                              "which it matches")
        for child in classes:
            readings = every_step(pcs, child)
            if not readings:
                continue
            walked, preferred = walk_step(point, child, grammar), preferred_step(pc, child)
            if walked is None:
                raise LayoutError(f"layout of {kind}: the next child alone cannot decide "
                                  f"`{show(path + [child])}`, which it matches")
            if walked[0] is not preferred[0]:
                raise LayoutError(f"layout of {kind}: the walk reads `{show(path + [child])}` "
                                  f"otherwise than the layout prefers")
            after = (walked[1], preferred[1], readings)
            if after not in paths:
                paths[after] = path + [child]
                work.append(after)


# ---- writing ------------------------------------------------------------------------

HEADER = "// Generated by src/syntax/gen_views.py from node_kinds*.def: do not edit.\n"


def slots_of(atoms):
    out = []
    for a in atoms:
        if a.slot and a.slot not in out:
            out.append(a.slot)
    return out


def repeated_slots(expr):
    """The slots that one reading may fill with more than one child."""

    def most(e):  # slot -> the most children of it one reading takes, 2 for many
        if e.op == "atom":
            return {e.atom.slot: 1} if e.atom.slot else {}
        if e.op in ("star", "plus"):
            return {s: 2 for s in most(e.parts[0])}
        if e.op == "opt":
            return most(e.parts[0])
        out = {}
        for p in e.parts:
            for s, n in most(p).items():
                out[s] = min(2, out.get(s, 0) + n) if e.op == "seq" else max(out.get(s, 0), n)
        return out

    return {s for s, n in most(expr).items() if n > 1}


CHAR_ESCAPES = {"'": "\\'", "\\": "\\\\"}
TOKEN_TESTS = {"ident": "ident", "name": "name", "lit": "literal", "punct": "punct",
               "group": "group"}


def condition(atom):
    """C++ for: the child `c[i]` is one that `atom` takes."""
    if atom.what == "node":
        return f"c[i].is_node(NodeKind::{atom.value})"
    if atom.what == "family":
        return f"view_scan::in(c[i], Family::{atom.value})"
    if atom.what == "anynode":
        return "c[i].is_node()"
    if atom.what == "tok":
        return "c[i].is_token()"
    if atom.what == "text":
        if atom.value == "_":
            return "(c[i].is_ident(\"_\") || c[i].is_punct('_'))"
        if WORD.match(atom.value):
            return f'c[i].is_ident("{atom.value}")'
        return f"c[i].is_punct('{CHAR_ESCAPES.get(atom.value, atom.value)}')"
    return f"view_scan::{TOKEN_TESTS[atom.what]}(c[i])"


def test_of(atoms):
    conds = []
    for a in atoms:
        if condition(a) not in conds:
            conds.append(condition(a))
    return "i < n && " + (conds[0] if len(conds) == 1 else "(" + " || ".join(conds) + ")")


def write_reader(kind, stmts, repeated):
    lines = []

    def emit(stmts, depth, known=None):
        pad = "  " * depth
        for s in stmts:
            if s[0] == "take":
                atom = s[1]
                # A child the enclosing test took for this atom alone needs no test.
                if known is None or {condition(a) for a in known} != {condition(atom)}:
                    lines.append(f"{pad}if (!({test_of([atom])})) view_scan::mismatch(node);")
                if atom.slot:
                    put = "more" if atom.slot in repeated else "one"
                    lines.append(f"{pad}view_scan::{put}(v.{atom.slot}, i, c[i]);")
                lines.append(f"{pad}++i;")
            elif s[0] == "if":
                emit_if(s, depth, "")
                lines.append(f"{pad}}}")
            elif s[0] == "while":
                lines.append(f"{pad}while ({test_of(s[1])}) {{")
                emit(s[2], depth + 1, s[1])
                lines.append(f"{pad}}}")
            else:
                lines.append(f"{pad}do {{")
                emit(s[1], depth + 1)
                lines.append(f"{pad}}} while ({test_of(s[2])});")
            known = None

    def emit_if(s, depth, prefix):
        pad = "  " * depth
        lines.append(f"{pad}{prefix}if ({test_of(s[1])}) {{")
        emit(s[2], depth + 1, s[1])
        orelse = s[3]
        if len(orelse) == 1 and orelse[0][0] == "if":
            emit_if(orelse[0], depth, "} else ")
        elif orelse:
            lines.append(f"{pad}}} else {{")
            emit(orelse, depth + 1)

    emit(stmts, 1)
    return "\n".join([
        f"{kind}View {kind}View::of(const Node& node) {{",
        f"  if (node.kind != NodeKind::{kind}) view_scan::wrong_kind(node, NodeKind::{kind});",
        "  const Children& c = node.children;",
        "  const uint32_t n = static_cast<uint32_t>(c.size());",
        "  uint32_t i = 0;",
        f"  {kind}View v;",
        *lines,
        "  if (i != n) view_scan::mismatch(node);",
        "  return v;",
        "}",
        "",
    ])


def generate(rows, reserved):
    """The generated files by name, from the table's rows (kind, family, layout)
    and the reserved keywords."""
    kinds = [r[0] for r in rows]
    family_of = {}
    for kind, family, _ in rows:
        if family not in FAMILIES:
            raise LayoutError(f"{kind}: unknown family `{family}`")
        family_of[kind] = family
    grammar = Grammar(family_of, reserved)
    views = []
    for kind, _, layout in rows:
        expr, atoms = parse_layout(kind, layout, set(kinds))
        slots = slots_of(atoms)
        if not slots:
            continue
        stmts = walk_of(kind, expr)
        check_walk(kind, expr, atoms, stmts, kinds, grammar)
        views.append((kind, slots, stmts, repeated_slots(expr)))

    h = [HEADER, "// The views of syntax/view.h, one per kind whose layout labels children.",
         "// Include syntax/view.h, not this.", "#pragma once", "",
         "namespace quorel::syntax {", ""]
    for kind, slots, _, _ in views:
        h += [f"struct {kind}View {{", f"  Slot {', '.join(slots)};",
              f"  static {kind}View of(const Node& node);", "};", ""]
    h += ["}  // namespace quorel::syntax", ""]

    cpp = [HEADER, '#include "syntax/view.h"', "", '#include "syntax/view_scan.h"', "",
           "namespace quorel::syntax {", ""]
    cpp += [write_reader(kind, stmts, repeated) for kind, _, stmts, repeated in views]
    cpp += ["}  // namespace quorel::syntax", ""]

    t = [HEADER, "// Every view's slots by kind, for tests that handle the views alike.",
         "#pragma once", "", "#include <cstddef>", "#include <string_view>", "",
         '#include "syntax/view.h"', "", "namespace quorel::syntax {", "",
         "// The names of the slots of the view of `kind`, in order, and their",
         "// count; none when the kind has no view.",
         "inline size_t view_slot_names(NodeKind kind, const std::string_view** names) {",
         "  switch (kind) {"]
    for kind, slots, _, _ in views:
        names = ", ".join(f'"{s}"' for s in slots)
        declaration = f"      static constexpr std::string_view kNames[] = {{{names}}};"
        if len(declaration) > 100:  # as clang-format breaks it
            declaration = ("      static constexpr std::string_view kNames[] = {\n"
                           f"          {names},\n      }};")
        t += [f"    case NodeKind::{kind}: {{", declaration, "      *names = kNames;",
              f"      return {len(slots)};", "    }"]
    t += ["    default:", "      *names = nullptr;", "      return 0;", "  }", "}", "",
          "// Fills `out` with the slots of the view of `node`, in order, and gives",
          "// their count; none when its kind has no view.",
          "inline size_t view_slots(const Node& node, Slot* out) {", "  switch (node.kind) {"]
    for kind, slots, _, _ in views:
        t += [f"    case NodeKind::{kind}: {{", f"      const {kind}View v = {kind}View::of(node);"]
        t += [f"      out[{number}] = v.{slot};" for number, slot in enumerate(slots)]
        t += [f"      return {len(slots)};", "    }"]
    t += ["    default:", "      return 0;", "  }", "}", "", "}  // namespace quorel::syntax", ""]
    return {
        "views.generated.h": "\n".join(h),
        "views.generated.cpp": "\n".join(cpp),
        "generated_views_test_util.h": "\n".join(t),
    }


# ---- self-test -------------------------------------------------------------------------


RESERVED = {"ref", "mut", "fn"}


def self_test():
    """The checks refuse the layouts they must, and let the others through."""
    table = [("Path", "Part", "segments:PathSegment"), ("PathSegment", "Part", "name:tok"),
             ("Lifetime", "Bound", "`'` ident"), ("PathType", "Type", "path:Path"),
             ("GroupType", "Type", "type"), ("Fn", "Item", "`fn` tok")]
    refused = {
        "a misspelt kind": "a:Lifetme",
        "a misspelt kind in a layout without labels": "tok Lifetme?",
        "a token of several punctuations": "a:`->`",
        "a label on a group": "a:(tok)",
        "a group left open": "(a:tok",
        "a repetition only a later child ends": "`use` `<` a:tok* `>`",
        "a choice only a later child makes": "(a:PathType `for`)? type",
        "a keyword that may be an identifier": "a:`ref`? b:ident",
        "a repeated part that may be empty": "(a:tok?)*",
        "an alternative that may be empty before the last": "(a:Path? | tok)",
    }
    accepted = {
        "a choice the next child makes":
            "(`!` a:PathType `for` type | a:PathType (`for` type)? | type)",
        "a slot on two atoms": "(a:`&` b:ident | b:lit)",
        "families": "a:bound* b:stmt? c:node?",
        "`_` either way": "a:`_`? `<`",
        "a keyword that cannot be a name": "a:`ref`? b:`mut`? c:name",
    }
    failures = 0
    for what, layout in refused.items():
        try:
            generate(reserved=RESERVED, rows=table + [("X", "Part", layout)])
            print(f"not refused: {what}: {layout}")
            failures += 1
        except LayoutError:
            pass
    try:
        generate(reserved=RESERVED, rows=table + [("X", "Nothing", "a:tok")])
        print("not refused: an unknown family")
        failures += 1
    except LayoutError:
        pass
    for what, layout in accepted.items():
        try:
            generate(reserved=RESERVED, rows=table + [("X", "Part", layout)])
        except LayoutError as e:
            print(f"refused: {what}: {e}")
            failures += 1
    total = len(refused) + 1 + len(accepted)
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true", help="fail when the files are stale")
    mode.add_argument("--self-test", action="store_true", help="test the checks on bad layouts")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    try:
        files = generate(read_table(), read_reserved())
    except LayoutError as e:
        print(f"gen_views.py: {e}", file=sys.stderr)
        return 1
    stale = 0
    for name, text in files.items():
        path = HERE / name
        old = path.read_text() if path.exists() else ""
        if old == text:
            continue
        if args.check:
            sys.stdout.writelines(difflib.unified_diff(
                old.splitlines(True), text.splitlines(True), f"{name} (checked in)",
                f"{name} (from the table)"))
            stale += 1
        else:
            path.write_text(text)
    if stale:
        print(f"gen_views.py: {stale} generated file(s) stale: run src/syntax/gen_views.py",
              file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
