//! The sources in this repository that use `#[quorel]`, and the annotated
//! items inside one, split the way the compiler hands them to the macro.
//!
//! Needs `mod rust_lexer;` and `mod toolchains;` beside it in the test crate.
#![allow(dead_code)]

use std::fs;
use std::path::{Path, PathBuf};

use super::rust_lexer::{Kind, Token};
use super::toolchains::root;

#[derive(Clone, Copy, Debug, PartialEq)]
pub enum CrateType {
    Test,
    Bin,
    Lib,
}

pub struct Source {
    /// Relative to the repository root, for messages.
    pub name: String,
    pub path: PathBuf,
    pub crate_type: CrateType,
    pub edition: String,
}

fn edition_of(manifest: &Path) -> String {
    let text = fs::read_to_string(manifest).unwrap_or_default();
    text.lines()
        .filter_map(|l| l.trim().strip_prefix("edition"))
        .filter_map(|rest| rest.trim().strip_prefix('='))
        .map(|v| v.trim().trim_matches('"').to_owned())
        .next()
        .unwrap_or_else(|| "2021".to_owned())
}

/// Lines that start an annotated item, as far as a line-based look can
/// tell (an attribute first on its line).
pub fn annotated_lines(text: &str) -> usize {
    text.lines()
        .map(str::trim_start)
        .filter(|l| l.starts_with("#[quorel"))
        .count()
}

fn rust_files(dir: &Path) -> Vec<PathBuf> {
    let mut files: Vec<PathBuf> = fs::read_dir(dir)
        .map(|entries| entries.flatten().map(|e| e.path()).collect())
        .unwrap_or_default();
    files.retain(|p| p.extension().map_or(false, |e| e == "rs"));
    files.sort();
    files
}

/// Every source that uses the macro: the integration tests, the examples,
/// the compile-fail cases of tests/ui, the crates under tests/ and
/// tests/fixtures/, and tests/support/hosts_sample.rs, a library of token
/// shapes that lexers get wrong.
pub fn sources() -> Vec<Source> {
    let root = root();
    let tests = root.join("tests");
    let package_edition = edition_of(&root.join("Cargo.toml"));
    let mut candidates: Vec<(PathBuf, CrateType, String)> = Vec::new();
    for file in rust_files(&tests) {
        candidates.push((file, CrateType::Test, package_edition.clone()));
    }
    for file in rust_files(&root.join("examples")) {
        candidates.push((file, CrateType::Bin, package_edition.clone()));
    }
    for file in rust_files(&tests.join("ui")) {
        candidates.push((file, CrateType::Lib, package_edition.clone()));
    }
    let mut crates: Vec<PathBuf> = Vec::new();
    for dir in &[tests.clone(), tests.join("fixtures")] {
        if let Ok(entries) = fs::read_dir(dir) {
            crates.extend(
                entries
                    .flatten()
                    .map(|e| e.path())
                    .filter(|p| p.join("Cargo.toml").is_file()),
            );
        }
    }
    crates.sort();
    for dir in crates {
        let edition = edition_of(&dir.join("Cargo.toml"));
        for (file, crate_type) in &[("main.rs", CrateType::Bin), ("lib.rs", CrateType::Lib)] {
            let path = dir.join("src").join(file);
            if path.is_file() {
                candidates.push((path, *crate_type, edition.clone()));
            }
        }
    }
    candidates.push((
        root.join("tests").join("support").join("hosts_sample.rs"),
        CrateType::Lib,
        package_edition,
    ));
    candidates
        .into_iter()
        .filter(|(path, _, _)| fs::read_to_string(path).map_or(false, |t| annotated_lines(&t) > 0))
        .map(|(path, crate_type, edition)| Source {
            name: path
                .strip_prefix(root)
                .unwrap_or(&path)
                .display()
                .to_string(),
            path,
            crate_type,
            edition,
        })
        .collect()
}

/// An annotated item: token index ranges into the file's tokens.
pub struct AnnotatedItem {
    /// The whole item, attributes included.
    pub item: std::ops::Range<usize>,
    /// The `#[quorel...]` attribute, which the macro does not see.
    pub attribute: std::ops::Range<usize>,
    /// The attribute's arguments, inside its parentheses (empty if none).
    pub arguments: std::ops::Range<usize>,
}

impl AnnotatedItem {
    /// The tokens the macro gets as its item: all but the attribute.
    pub fn body_indices(&self) -> Vec<usize> {
        self.item
            .clone()
            .filter(|i| !self.attribute.contains(i))
            .collect()
    }
}

/// The end (exclusive) of the bracket group that opens at `open`.
fn group_end(tokens: &[Token], open: usize) -> usize {
    let mut depth = 0usize;
    for (i, token) in tokens.iter().enumerate().skip(open) {
        match token.kind {
            Kind::Open => depth += 1,
            Kind::Close => {
                depth -= 1;
                if depth == 0 {
                    return i + 1;
                }
            }
            _ => {}
        }
    }
    tokens.len()
}

/// Splits the top level of a file's tokens (doc comments desugared) into
/// items, and returns those that carry `#[quorel]`, `#[quorel(...)]` or
/// `#[quorel::quorel...]`. An item ends at a top-level `;` or `}`; an inner
/// attribute stands alone.
pub fn annotated_items(tokens: &[Token]) -> Vec<AnnotatedItem> {
    let mut items = Vec::new();
    let mut start = 0;
    let mut i = 0;
    while i < tokens.len() {
        let token = &tokens[i];
        let end = match token.kind {
            Kind::Punct
                if token.text == "#" && tokens.get(i + 1).map_or(false, |t| t.text == "!") =>
            {
                if i == start {
                    Some(group_end(tokens, i + 2))
                } else {
                    None
                }
            }
            Kind::Punct if token.text == ";" => Some(i + 1),
            Kind::Open => {
                let close = group_end(tokens, i);
                if token.text == "{" {
                    Some(close)
                } else {
                    i = close;
                    continue;
                }
            }
            _ => None,
        };
        match end {
            Some(end) => {
                if let Some(item) = annotation(tokens, start..end) {
                    items.push(item);
                }
                start = end;
                i = end;
            }
            None => i += 1,
        }
    }
    items
}

/// The item's `#[quorel...]` among its leading outer attributes.
fn annotation(tokens: &[Token], item: std::ops::Range<usize>) -> Option<AnnotatedItem> {
    let mut i = item.start;
    while i + 1 < item.end && tokens[i].text == "#" && tokens[i + 1].text == "[" {
        let end = group_end(tokens, i + 1);
        let inside = &tokens[i + 2..end - 1];
        let path_len = match inside {
            [q, ..] if q.text == "quorel" && q.kind == Kind::Ident => match inside.get(1..4) {
                Some([a, b, q2]) if a.text == ":" && b.text == ":" && q2.text == "quorel" => 4,
                _ => 1,
            },
            _ => 0,
        };
        let rest = inside.get(path_len..).unwrap_or(&[]);
        let plain = rest.is_empty();
        let with_args = rest.first().map_or(false, |t| t.text == "(")
            && group_end(tokens, i + 2 + path_len) == end - 1;
        if path_len > 0 && (plain || with_args) {
            let arguments = if plain {
                end - 1..end - 1
            } else {
                i + 3 + path_len..end - 2
            };
            return Some(AnnotatedItem {
                item,
                attribute: i..end,
                arguments,
            });
        }
        i = end;
    }
    None
}

/// 1-based line and column (in characters) of each token's offset.
pub fn positions(text: &str, tokens: &[Token]) -> Vec<(u32, u32)> {
    let mut out = Vec::with_capacity(tokens.len());
    let (mut line, mut column, mut at) = (1u32, 1u32, 0usize);
    for token in tokens {
        if token.offset < at {
            // Pieces of one doc comment share its offset.
            out.push(out.last().copied().unwrap_or((1, 1)));
            continue;
        }
        for c in text[at..token.offset].chars() {
            if c == '\n' {
                line += 1;
                column = 1;
            } else {
                column += 1;
            }
        }
        at = token.offset;
        out.push((line, column));
    }
    out
}
