//! What a Rust developer sees of the macro, checked with the real toolchain:
//!
//! - every `tests/ui/*.rs` case is compiled by rustc against the built macro
//!   and must fail with exactly the diagnostics in `tests/ui/<case>.stderr`
//!   (`QUOREL_UI_BLESS=1` rewrites those files from the compiler's output);
//! - every `tests/ui/clippy/*.rs` case likewise, with clippy's driver;
//! - every message that the README's "Reading errors" quotes is in one of
//!   the `tests/ui/*.stderr` files, so the README cannot drift from rustc;
//! - the crate in tests/clippy passes `clippy -D warnings -W clippy::pedantic`;
//! - `cargo doc` documents that crate.
//!
//! Everything builds in the target directory the fixture suites share, so the
//! C++ core compiles once per run.

use std::collections::BTreeSet;
use std::ffi::OsString;
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::Arc;
use std::thread;

fn root() -> &'static Path {
    Path::new(env!("CARGO_MANIFEST_DIR")).parent().unwrap()
}

fn ui_dir() -> PathBuf {
    root().join("tests").join("ui")
}

fn clippy_manifest() -> PathBuf {
    root().join("tests").join("clippy").join("Cargo.toml")
}

/// The target directory of every fixture build (tests/bridge.rs uses it too).
fn shared_target() -> PathBuf {
    Path::new(env!("CARGO_TARGET_TMPDIR")).join("fixtures")
}

fn cargo_program() -> OsString {
    std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into())
}

/// `cargo <subcommand>` on the clippy crate, in the shared target directory.
fn cargo(subcommand: &str) -> Command {
    let mut cmd = Command::new(cargo_program());
    cmd.arg(subcommand)
        .arg("--offline")
        .arg("--manifest-path")
        .arg(clippy_manifest())
        .arg("--target-dir")
        .arg(shared_target());
    cmd
}

/// The compiler that cargo builds with: the macro only loads into that one.
fn rustc_program() -> OsString {
    if let Some(rustc) = std::env::var_os("RUSTC") {
        return rustc;
    }
    let beside_cargo = Path::new(&cargo_program()).with_file_name("rustc");
    if beside_cargo.is_file() {
        return beside_cargo.into_os_string();
    }
    "rustc".into()
}

fn text(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

fn report(output: &Output) -> String {
    format!(
        "status {}\n--- stdout\n{}--- stderr\n{}",
        output.status,
        text(&output.stdout),
        text(&output.stderr)
    )
}

/// Writes past the test harness's capture, so that a skip is seen.
fn notice(message: &str) {
    let _ = writeln!(std::io::stderr(), "{}", message);
}

// ---- the macro library -------------------------------------------------------

/// Builds the proc-macro as a dependency of the clippy crate, exactly as the
/// fixture crates get it, and returns the path of the shared library.
/// (`cargo build --package quorel` would not do: as a root unit the macro
/// gets another hash, and the C++ core would compile a second time.)
fn macro_library() -> PathBuf {
    let output = cargo("check")
        .args(["--lib", "--message-format=json"])
        .output()
        .expect("cargo runs");
    assert!(output.status.success(), "{}", report(&output));
    text(&output.stdout)
        .lines()
        .filter(|line| line.contains(r#""reason":"compiler-artifact""#))
        .filter(|line| line.contains(r#""kind":["proc-macro"]"#))
        .flat_map(json_strings_of("filenames"))
        .map(PathBuf::from)
        .find(|path| path.is_file())
        .unwrap_or_else(|| panic!("no proc-macro artifact in\n{}", report(&output)))
}

/// The string elements of the array `"key":[...]` in one line of cargo's
/// JSON messages.
fn json_strings_of(key: &'static str) -> impl Fn(&str) -> Vec<String> {
    move |line| {
        let needle = format!("\"{}\":[", key);
        let start = match line.find(&needle) {
            Some(at) => at + needle.len(),
            None => return Vec::new(),
        };
        let mut strings = Vec::new();
        let mut chars = line[start..].chars();
        let mut current: Option<String> = None;
        while let Some(c) = chars.next() {
            match (&mut current, c) {
                (None, ']') => break,
                (None, '"') => current = Some(String::new()),
                (None, _) => {}
                (Some(s), '\\') => match chars.next() {
                    Some('n') => s.push('\n'),
                    Some('t') => s.push('\t'),
                    Some(other) => s.push(other),
                    None => break,
                },
                (Some(_), '"') => strings.extend(current.take()),
                (Some(s), c) => s.push(c),
            }
        }
        strings
    }
}

// ---- compile-fail cases ------------------------------------------------------

#[derive(Clone)]
struct Case {
    name: String,
    source: PathBuf,
    expected: PathBuf,
}

/// The `.rs` cases of `dir`, and the `.stderr` files that belong to none.
fn cases(dir: &Path) -> (Vec<Case>, Vec<PathBuf>) {
    let mut sources = BTreeSet::new();
    let mut expected = BTreeSet::new();
    for entry in fs::read_dir(dir).expect("the case directory exists").flatten() {
        let path = entry.path();
        match path.extension().and_then(|e| e.to_str()) {
            Some("rs") => sources.insert(path),
            Some("stderr") => expected.insert(path),
            _ => false,
        };
    }
    let cases: Vec<Case> = sources
        .into_iter()
        .map(|source| {
            let name = source.file_stem().unwrap().to_string_lossy().into_owned();
            let stderr = source.with_extension("stderr");
            expected.remove(&stderr);
            Case {
                name,
                source,
                expected: stderr,
            }
        })
        .collect();
    (cases, expected.into_iter().collect())
}

/// Compiles one case of `dir` as a library crate with `compiler` (rustc or
/// clippy's driver); only its metadata is written, which still runs type and
/// borrow checking.
fn compile(
    compiler: &Path,
    case: &Case,
    dir: &Path,
    library: &Path,
    sysroot: &str,
) -> Result<String, String> {
    let out_dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("ui");
    let output = Command::new(compiler)
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "lib",
            "--emit=metadata",
        ])
        .args(["--color", "never", "--crate-name"])
        .arg(&case.name)
        .arg("--out-dir")
        .arg(&out_dir)
        .arg("--extern")
        .arg(format!("quorel={}", library.display()))
        .arg(&case.source)
        .env("RUST_BACKTRACE", "0")
        .output()
        .map_err(|e| format!("cannot run {}: {}", compiler.display(), e))?;
    let stderr = text(&output.stderr);
    if output.status.success() {
        return Err(format!("compiled without errors:\n{}", stderr));
    }
    // A panic or an ICE must never be blessed into an expected file.
    let crashed = [
        "attribute panicked",
        "quorel: internal error",
        "internal compiler error",
    ];
    if crashed.iter().any(|sign| stderr.contains(sign)) {
        return Err(format!("crashed:\n{}", stderr));
    }
    Ok(normalize(&stderr, dir, sysroot))
}

/// Replaces what depends on the machine and the toolchain build: the case
/// directory becomes `$DIR`, the standard library's sources `$RUST` with
/// `LL:COL` for their positions.
fn normalize(stderr: &str, dir: &Path, sysroot: &str) -> String {
    let dir = format!("{}/", dir.display());
    let installed_sources = format!("{}/lib/rustlib/src/rust/library/", sysroot);
    let mut out = String::with_capacity(stderr.len());
    for line in stderr.lines() {
        let mut line = line.replace(&dir, "$DIR/");
        line = line.replace(&installed_sources, "$RUST/");
        line = remote_std_sources(&line);
        out.push_str(&std_positions(&line));
        out.push('\n');
    }
    out
}

/// `/rustc/<commit>/library/` (the path a toolchain without rust-src
/// reports) becomes `$RUST/`.
fn remote_std_sources(line: &str) -> String {
    let mut out = String::with_capacity(line.len());
    let mut rest = line;
    while let Some(at) = rest.find("/rustc/") {
        out.push_str(&rest[..at]);
        let after = &rest[at + "/rustc/".len()..];
        let hash_len = after.chars().take_while(char::is_ascii_hexdigit).count();
        match after[hash_len..].strip_prefix("/library/") {
            Some(tail) if hash_len > 0 => {
                out.push_str("$RUST/");
                rest = tail;
            }
            _ => {
                out.push_str("/rustc/");
                rest = after;
            }
        }
    }
    out.push_str(rest);
    out
}

/// `$RUST/core/src/x.rs:12:5` becomes `$RUST/core/src/x.rs:LL:COL`.
fn std_positions(line: &str) -> String {
    let mut out = String::with_capacity(line.len());
    let mut rest = line;
    while let Some(at) = rest.find("$RUST/") {
        let path_end = rest[at..].find(".rs:").map(|e| at + e + ".rs:".len());
        let numbers = match path_end {
            Some(numbers) => numbers,
            None => break,
        };
        out.push_str(&rest[..numbers]);
        let tail = &rest[numbers..];
        let skip = tail
            .char_indices()
            .take_while(|&(_, c)| c.is_ascii_digit() || c == ':')
            .last()
            .map_or(0, |(i, c)| i + c.len_utf8());
        out.push_str("LL:COL");
        rest = &tail[skip..];
    }
    out.push_str(rest);
    out
}

fn bless() -> bool {
    std::env::var_os("QUOREL_UI_BLESS").map_or(false, |v| v == "1")
}

/// Compiles every case of `dir` with `compiler` and compares its diagnostics
/// with the case's `.stderr` file (or rewrites that file when blessing);
/// returns the number of cases and one text per failure.
fn check_cases(compiler: &Path, dir: &Path) -> (usize, Vec<String>) {
    let (cases, orphans) = cases(dir);
    assert!(!cases.is_empty(), "no cases in {}", dir.display());
    let library = macro_library();
    let sysroot = Command::new(rustc_program())
        .args(["--print", "sysroot"])
        .output()
        .map(|o| text(&o.stdout).trim().to_owned())
        .unwrap_or_default();
    fs::create_dir_all(Path::new(env!("CARGO_TARGET_TMPDIR")).join("ui")).unwrap();

    // One compiler per case, all at once: each takes a fraction of a second.
    let shared = Arc::new((compiler.to_path_buf(), dir.to_path_buf(), library, sysroot));
    let handles: Vec<_> = cases
        .iter()
        .map(|case| {
            let (case, shared) = (case.clone(), Arc::clone(&shared));
            thread::spawn(move || {
                let (compiler, dir, library, sysroot) = &*shared;
                compile(compiler, &case, dir, library, sysroot)
            })
        })
        .collect();
    let results: Vec<(&Case, Result<String, String>)> = cases
        .iter()
        .zip(handles)
        .map(|(case, handle)| (case, handle.join().expect("a compile thread panicked")))
        .collect();

    let mut failures = Vec::new();
    for (case, result) in results {
        let actual = match result {
            Ok(actual) => actual,
            Err(problem) => {
                failures.push(format!("{}: {}", case.name, problem));
                continue;
            }
        };
        let expected = fs::read_to_string(&case.expected).unwrap_or_default();
        if actual == expected {
            continue;
        }
        if bless() {
            fs::write(&case.expected, &actual).expect("expected file is writable");
            continue;
        }
        failures.push(format!(
            "{}: diagnostics differ from {}\n{}",
            case.name,
            case.expected.display(),
            difference(&expected, &actual)
        ));
    }
    for orphan in &orphans {
        if bless() {
            fs::remove_file(orphan).expect("orphan is removable");
        } else {
            failures.push(format!("{}: no case for this file", orphan.display()));
        }
    }
    (cases.len(), failures)
}

fn assert_no_failures((cases, failures): (usize, Vec<String>)) {
    assert!(
        failures.is_empty(),
        "{} of {} cases failed (QUOREL_UI_BLESS=1 rewrites the expected files)\n\n{}",
        failures.len(),
        cases,
        failures.join("\n\n")
    );
}

#[test]
fn compile_fail_cases_report_the_expected_diagnostics() {
    assert_no_failures(check_cases(Path::new(&rustc_program()), &ui_dir()));
}

/// Clippy's driver, beside the cargo that runs the tests, if installed.
fn clippy_driver() -> Option<PathBuf> {
    let driver = Path::new(&cargo_program()).with_file_name("clippy-driver");
    if driver.is_file() {
        return Some(driver);
    }
    Command::new("clippy-driver")
        .arg("--version")
        .output()
        .ok()
        .filter(|o| o.status.success())
        .map(|_| PathBuf::from("clippy-driver"))
}

/// The `tests/ui/clippy` cases: how clippy's lints on a body differ from
/// the same body in a native `async fn`.
#[test]
fn clippy_cases_report_the_expected_lints() {
    let driver = match clippy_driver() {
        Some(driver) => driver,
        None => {
            notice("SKIPPED clippy_cases_report_the_expected_lints: clippy-driver is not installed");
            return;
        }
    };
    assert_no_failures(check_cases(&driver, &ui_dir().join("clippy")));
}

// ---- the README quotes the compiler -----------------------------------------

/// The messages that the README's "Reading errors" section quotes: every
/// line of its `text` blocks, and the message of each row of its table
/// (the first code span of the row's last cell, as an `error: ` line).
fn readme_error_messages() -> Vec<String> {
    let readme = fs::read_to_string(root().join("README.md")).expect("README.md exists");
    let section = readme
        .split("\n## ")
        .find(|part| part.starts_with("Reading errors\n"))
        .expect("the README has a Reading errors section");
    let mut messages = Vec::new();
    let mut in_text_block = false;
    for line in section.lines() {
        if line.starts_with("```") {
            in_text_block = !in_text_block && line == "```text";
            continue;
        }
        if in_text_block {
            if !line.trim().is_empty() {
                messages.push(line.trim().to_owned());
            }
        } else if line.starts_with('|') && !line.starts_with("|---") {
            let last_cell = line.trim_end_matches('|').rsplit('|').next().unwrap_or("");
            if let Some(code) = first_code_span(last_cell) {
                messages.push(format!("error: {}", code));
            }
        }
    }
    messages
}

/// The content of the first Markdown code span in `text`: the run of
/// backticks that opens it is closed by a run of the same length, and one
/// space on each side is padding.
fn first_code_span(text: &str) -> Option<String> {
    let start = text.find('`')?;
    let ticks = text[start..].chars().take_while(|&c| c == '`').count();
    let fence = "`".repeat(ticks);
    let body_start = start + ticks;
    let mut search = body_start;
    loop {
        let end = search + text[search..].find(&fence)?;
        let after = text[end + ticks..].chars().next();
        if after != Some('`') {
            let body = &text[body_start..end];
            let body = match (body.strip_prefix(' '), body.ends_with(' ')) {
                (Some(inner), true) if !inner.is_empty() => &inner[..inner.len() - 1],
                _ => body,
            };
            return Some(body.to_owned());
        }
        search = end + ticks + text[end + ticks..].chars().take_while(|&c| c == '`').count();
    }
}

#[test]
fn every_error_the_readme_quotes_is_a_ui_case_diagnostic() {
    let messages = readme_error_messages();
    assert!(messages.len() >= 10, "too few messages read: {:?}", messages);
    let (cases, _) = cases(&ui_dir());
    let diagnostics: BTreeSet<String> = cases
        .iter()
        .filter_map(|case| fs::read_to_string(&case.expected).ok())
        .flat_map(|stderr| stderr.lines().map(|l| l.trim().to_owned()).collect::<Vec<_>>())
        .collect();
    let missing: Vec<&String> = messages
        .iter()
        .filter(|message| !diagnostics.contains(*message))
        .collect();
    assert!(
        missing.is_empty(),
        "the README quotes messages that no tests/ui/*.stderr shows:\n{:#?}",
        missing
    );
}

/// The first differing line, then both texts in full.
fn difference(expected: &str, actual: &str) -> String {
    let first = expected
        .lines()
        .zip(actual.lines())
        .position(|(e, a)| e != a)
        .unwrap_or_else(|| expected.lines().count().min(actual.lines().count()));
    format!(
        "first difference at line {}\n--- expected\n{}--- actual\n{}",
        first + 1,
        expected,
        actual
    )
}

// ---- clippy and rustdoc on a crate using the macro --------------------------

fn clippy_available() -> bool {
    Command::new(cargo_program())
        .args(["clippy", "--version"])
        .output()
        .map_or(false, |o| o.status.success())
}

#[test]
fn clippy_pedantic_finds_nothing_in_expanded_code() {
    if !clippy_available() {
        notice(
            "SKIPPED clippy_pedantic_finds_nothing_in_expanded_code: cargo-clippy is not installed",
        );
        return;
    }
    let output = cargo("clippy")
        .args([
            "--all-targets",
            "--",
            "-D",
            "warnings",
            "-W",
            "clippy::pedantic",
        ])
        .output()
        .expect("cargo runs");
    assert!(output.status.success(), "{}", report(&output));
}

#[test]
fn rustdoc_documents_a_crate_using_the_macro() {
    let output = cargo("doc")
        .arg("--no-deps")
        .env("RUSTDOCFLAGS", "-D warnings")
        .output()
        .expect("cargo runs");
    assert!(output.status.success(), "{}", report(&output));
    let page = shared_target()
        .join("doc")
        .join("quorel_clippy")
        .join("trait.Store.html");
    let html = fs::read_to_string(&page).expect("the trait has a page");
    // The user's docs stay on the rewritten methods.
    assert!(
        html.contains("The value stored under"),
        "{}",
        page.display()
    );
    assert!(
        html.contains("&#39;quorel") || html.contains("'quorel"),
        "{}",
        page.display()
    );
}
