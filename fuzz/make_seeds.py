#!/usr/bin/env python3
"""Writes the fuzz seeds: the checked-in corpora under fuzz/corpus/, and the
seeds made from the repository's own Rust sources at run time.

    fuzz/make_seeds.py [BUILD_DIR]
    fuzz/make_seeds.py --from-sources TARGET DIR

The first form writes the checked-in corpora: lexer/ and parser/ get the
hand-written snippets; expand/ gets each `#[quorel]` item of the sources
twice: with its attribute (as quorel-expand finds it) and as `(ARGS) ITEM`
(the direct form the expand target reads), plus the trait and impl snippets.
wire/ holds the expand seeds encoded as the shim would, written by
fuzz/wire_seeds.cpp, which is compiled against BUILD_DIR's libraries
(default build-robust) when given.

The second form, which fuzz/run.sh runs into its temporary corpus, writes
TARGET's seeds made from the sources as they are now: for lexer and parser
every whole file, for parser also every `#[quorel]` item on its own; none
for the other targets.
"""
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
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


def write(directory, name, text):
    path = CORPUS / directory / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def sources():
    """(name stem, text) of every source file seeds are made from."""
    for source in SOURCES:
        stem = "_".join(source.relative_to(ROOT).with_suffix("").parts[-3:]).replace("/", "_")
        yield stem, source.read_text()


def from_sources(target, out):
    out = pathlib.Path(out)
    out.mkdir(parents=True, exist_ok=True)
    if target not in ("lexer", "parser"):
        return
    for stem, text in sources():
        (out / f"{stem}.rs").write_text(text)
        if target == "parser":
            for n, (_, item, _) in enumerate(items(text)):
                (out / f"{stem}_{n}.rs").write_text(item + "\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--from-sources":
        from_sources(sys.argv[2], sys.argv[3])
        return
    # Seeds written by hand (regressions, invisible_groups.rs) stay.
    for old in (CORPUS / "expand").glob("*.rs"):
        old.unlink()
    for stem, text in sources():
        for n, (args, item, with_attr) in enumerate(items(text)):
            write("expand", f"{stem}_{n}.rs", with_attr + "\n")
            write("expand", f"{stem}_{n}.args.rs", f"({args}) {item}\n")
    for name, text in SNIPPETS.items():
        for d in ("lexer", "parser"):
            write(d, name + ".rs", text + "\n")
        if any(k in name for k in ("trait", "impl", "self", "params", "refused")):
            write("expand", name + ".rs", text + "\n")
            write("expand", name + ".send.rs", "(?Send) " + text + "\n")
    if len(sys.argv) > 1:
        build = pathlib.Path(sys.argv[1])
        tool = build / "wire_seeds"
        subprocess.run(
            ["g++", "-std=c++20", "-O1", "-I", str(ROOT / "src"), str(ROOT / "fuzz" / "wire_seeds.cpp"),
             str(build / "libquorel_source.a"), str(build / "libquorel_core.a"), "-o", str(tool)],
            check=True)
        shutil.rmtree(CORPUS / "wire", ignore_errors=True)
        (CORPUS / "wire").mkdir(parents=True)
        seeds = sorted((CORPUS / "expand").glob("*.args.rs")) + sorted((CORPUS / "expand").glob("*.send.rs"))
        subprocess.run([str(tool), str(CORPUS / "wire")] + [str(s) for s in seeds], check=True)


if __name__ == "__main__":
    main()
