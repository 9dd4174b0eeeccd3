//! Builds the crates under tests/fixtures with the real compiler and checks
//! what rustc makes of the macro's output: that it runs, and that every
//! diagnostic lands on the user's line and column with the expected message.
//!
//! The fixtures share one target directory, so the C++ core compiles once.

use std::path::{Path, PathBuf};
use std::process::{Command, Output};

fn cargo(fixture: &str, subcommand: &str) -> Output {
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).parent().unwrap();
    let manifest = root
        .join("tests")
        .join("fixtures")
        .join(fixture)
        .join("Cargo.toml");
    let target: PathBuf = Path::new(env!("CARGO_TARGET_TMPDIR")).join("fixtures");
    let cargo = std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    Command::new(cargo)
        .arg(subcommand)
        .arg("--quiet")
        .arg("--offline")
        .arg("--message-format=short")
        .arg("--manifest-path")
        .arg(&manifest)
        .arg("--target-dir")
        .arg(&target)
        .output()
        .expect("cargo runs")
}

/// The errors in `src/main.rs`, as `line:col: error...: message`, sorted.
fn errors(output: &Output) -> Vec<String> {
    let stderr = String::from_utf8_lossy(&output.stderr);
    let mut found: Vec<String> = stderr
        .lines()
        .filter_map(|line| line.strip_prefix("src/main.rs:"))
        .filter(|rest| rest.contains(": error"))
        .map(str::to_owned)
        .collect();
    found.sort_by_key(|e| position(e));
    found
}

fn position(diagnostic: &str) -> (u32, u32) {
    let mut parts = diagnostic.split(':').map(|p| p.parse().unwrap_or(0));
    (parts.next().unwrap_or(0), parts.next().unwrap_or(0))
}

fn expect_errors(fixture: &str, expected: &[&str]) {
    let output = cargo(fixture, "build");
    assert!(!output.status.success(), "{} built", fixture);
    assert_eq!(
        errors(&output),
        expected,
        "full output:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
}

#[test]
fn traits_and_impls_without_async_fns_compile_and_run() {
    let output = cargo("identity", "run");
    assert!(
        output.status.success(),
        "{}",
        String::from_utf8_lossy(&output.stderr)
    );
    assert_eq!(
        String::from_utf8_lossy(&output.stdout),
        "square 4 (2, \"raw \\\"text\\\"\", '\\'', 1500.0)\n"
    );
}

#[test]
fn type_errors_in_annotated_items_point_at_the_user_code() {
    expect_errors(
        "spans",
        &[
            "7:9: error[E0308]: mismatched types: expected `u32`, found `&str`",
            "16:25: error[E0308]: mismatched types: expected `u8`, found `char`",
        ],
    );
}

#[test]
fn type_errors_in_rewritten_async_fns_point_at_the_user_code() {
    // The same diagnostics as rustc gives for native async fns in traits.
    expect_errors(
        "async_spans",
        &[
            "9:29: error[E0277]: cannot add `&str` to `u32`: no implementation for `u32 + &str`",
            "18:28: error[E0308]: mismatched types: expected `u64`, found `u32`",
            "19:9: error[E0308]: mismatched types: expected `u32`, found `u64`",
        ],
    );
}

#[test]
fn refused_items_and_arguments_are_reported_where_they_are() {
    expect_errors(
        "rejects",
        &[
            "4:1: error: expected #[quorel] or #[quorel(?Send)]",
            "8:1: error: expected one of: `unsafe`, `pub`, `trait`, `impl`",
            "11:8: error: expected one of: `pub`, `trait`, `impl`",
            "15:1: error: expected a trait impl",
            "18:1: error: expected #[quorel] or #[quorel(?Send)]",
        ],
    );
}
