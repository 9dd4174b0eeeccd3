#!/usr/bin/env python3
"""Writes a fuzz target's seeds made from the repository as it is now:

    fuzz/make_seeds.py TARGET DIR [WIRE_SEEDS]

fuzz/run.sh runs it into the temporary copy of fuzz/corpus/TARGET, which
holds only what no file shows (regressions, hand-made corner cases).

- lexer, parser: the snippets below and every Rust file of the repository
  (examples, tests, fixtures); for parser also every `#[quorel]` item of
  them on its own;
- expand: each `#[quorel]` item twice, with its attribute (as quorel-expand
  finds it) and as `(ARGS) ITEM` (the direct form the target reads), and
  the trait and impl snippets with and without `(?Send)`;
- wire: the `(ARGS) ITEM` expand seeds encoded as the shim would, by the
  WIRE_SEEDS program (fuzz/wire_seeds.cpp, built beside the fuzzers).
"""
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = sorted(
    list((ROOT / "examples").glob("*.rs"))
    + list((ROOT / "tests").glob("*.rs"))
    + list((ROOT / "tests" / "fixtures").glob("*/src/main.rs"))
)

# Inputs the test files do not show: every literal form, comments, odd
# spacing, invisible corners of the grammar, and items the macro refuses.
SNIPPETS = {
    "literals": r'''fn f() { let _ = (1u8, 0x_ff_i64, 0o7, 0b1_0, 1e10, 2.5E-3f32, 1., 'a', '\u{10FFFF}',
b'\x7f', "a\"b", r#"raw "str""#, br"x", b"\n", c"c", cr#"c"#, x.0.1, 'lt: loop {}); }''',
    "comments": "#!/usr/bin/env run\n//! inner doc\n/** outer /* nested */ doc */\nfn f() {} /* tail */ // end",
    "attrs": "#![allow(x)] #[cfg_attr(a, b = \"c\")] #[doc = \"d\"] pub(crate) struct S<'a, T: ?Sized + 'a, const N: usize = 3>(&'a T);",
    "generics": "fn f<'a, T>(x: impl for<'b> Fn(&'b T) -> &'a T + Send) -> Box<dyn Iterator<Item = Vec<Vec<T>>> + 'a> where T: Clone, for<'c> &'c T: Into<u8> { loop {} }",
    "patterns": "fn f((a, ref mut b @ 1..=3, ..): (u8, u8), S { x, y: [c, d @ .., e], .. }: S, &&(mut g): &&u8) { match z { A | B if q => {} C::<T>(..) => {} _ => () } }",
    "exprs": "fn f() { let x = a + b * -c as u8 .. !d && e || f?.g(h).await[i] <<= j; let y = |k| async move { k }; if let Some(l) = m else { return }; while n {} for o in p {} 'q: { break 'q r } }",
    "macros": "macro_rules! m { ($x:expr) => { $x } } fn f() { m!(1); m![2]; m! { 3 } } m!(item);",
    "items": "use a::{b, c::*, d as e}; mod m { extern crate alloc; } extern \"C\" { fn g(); static S: u8; } const _: () = (); static mut T: u8 = 0; type U<V> = V; union W { a: u8 } enum X { Y = 1, Z(u8), Q { r: u8 } } unsafe impl<T> Send for Z<T> {} impl !Sync for Q {}",
    "trait_full": "pub unsafe trait T<'a, U: 'a>: Send + Sync where U: Clone { const C: u8; type A: Iterator<Item = U>; fn f(&self); async fn g(&'a self, u: U) -> &'a U; async fn h(self: Box<Self>) -> impl Sized; }",
    "impl_full": "unsafe impl<'a, U: Clone + 'a> T<'a, U> for X<U> where U: Send { const C: u8 = 1; type A = std::vec::IntoIter<U>; type B = impl Sized; async fn g(&'a self, u: U) -> &'a U { &self.0 } async fn h(self: Box<Self>) -> Self::B { 1 } default async fn i(&self); }",
    "self_in_macros": "impl T for X { async fn f(&self, _: u8, (a, b): (u8, u8)) -> Self { let s = Self::new(); m!(self, Self); macro_rules! n { () => { self } } s } }",
    "params": "trait T { async fn f(#[cfg(x)] mut a: u8, _: u16, [b, c]: [u8; 2], d: impl AsRef<str>, e: &mut dyn Fn(), ...); }",
    "refused": "struct S; #[quorel] enum E {} impl X { async fn f(&self) {} } trait",
    "unbalanced": "fn f() { (] }",
    "bad_literal": "fn f() { let _ = 0x; let _ = 'ab'; let _ = \"unterminated",
}


def items(text):
    """(args, item text, with attribute) for every `#[quorel...]` item."""
    for match in re.finditer(r"^[ \t]*#\[(?:quorel::)?quorel(?:\(([^)]*)\))?\]", text, re.M):
        start, pos, depth, seen_open = match.end(), match.end(), 0, False
        while pos < len(text):
            c = text[pos]
            if c == "{":
                depth, seen_open = depth + 1, True
            elif c == "}":
                depth -= 1
            elif c == ";" and not seen_open:
                pos += 1
                break
            pos += 1
            if seen_open and depth == 0:
                break
        yield match.group(1) or "", text[start:pos].strip(), text[match.start():pos]


def sources():
    """(name stem, text) of every source file seeds are made from."""
    for source in SOURCES:
        stem = "_".join(source.relative_to(ROOT).with_suffix("").parts[-3:]).replace("/", "_")
        yield stem, source.read_text()


def expand_seeds():
    """(name, text) of the expand target's seeds."""
    for stem, text in sources():
        for n, (args, item, with_attr) in enumerate(items(text)):
            yield f"{stem}_{n}.rs", with_attr + "\n"
            yield f"{stem}_{n}.args.rs", f"({args}) {item}\n"
    for name, text in SNIPPETS.items():
        if any(k in name for k in ("trait", "impl", "self", "params", "refused")):
            yield name + ".rs", text + "\n"
            yield name + ".send.rs", "(?Send) " + text + "\n"


def write_seeds(target, out, wire_seeds=None):
    out.mkdir(parents=True, exist_ok=True)
    if target in ("lexer", "parser"):
        for name, text in SNIPPETS.items():
            (out / f"{name}.rs").write_text(text + "\n")
        for stem, text in sources():
            (out / f"{stem}.rs").write_text(text)
            if target == "parser":
                for n, (_, item, _) in enumerate(items(text)):
                    (out / f"{stem}_{n}.rs").write_text(item + "\n")
    elif target == "expand":
        for name, text in expand_seeds():
            (out / name).write_text(text)
    elif target == "wire":
        if not wire_seeds:
            sys.exit("make_seeds.py: the wire seeds need the wire_seeds program")
        with tempfile.TemporaryDirectory() as work:
            files = []
            for name, text in expand_seeds():
                if name.endswith((".args.rs", ".send.rs")):
                    path = pathlib.Path(work) / name
                    path.write_text(text)
                    files.append(str(path))
            subprocess.run([wire_seeds, str(out)] + sorted(files), check=True)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    write_seeds(sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3] if len(sys.argv) == 4 else None)


if __name__ == "__main__":
    main()
