//! The program in tests/fixtures/native_parity, built once with its traits
//! under #[quorel] and once with native async fns in traits, must print the
//! same: when arguments are dropped, what their bindings are, and that every
//! signature compiles at all.
//!
//! It builds in the target directory the fixture suites share, so the C++
//! core compiles once per run.

use std::path::Path;
use std::process::Command;

fn run_fixture(features: &[&str]) -> String {
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).parent().unwrap();
    let manifest = root
        .join("tests")
        .join("fixtures")
        .join("native_parity")
        .join("Cargo.toml");
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("fixtures");
    let cargo = std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let output = Command::new(cargo)
        .args(["run", "--quiet", "--offline"])
        .args(features)
        .arg("--manifest-path")
        .arg(&manifest)
        .arg("--target-dir")
        .arg(&target)
        .output()
        .expect("cargo runs");
    assert!(
        output.status.success(),
        "the fixture with {:?} does not build or run:\n{}",
        features,
        String::from_utf8_lossy(&output.stderr)
    );
    String::from_utf8_lossy(&output.stdout).into_owned()
}

#[test]
fn boxed_futures_behave_like_native_async_fns() {
    let native = run_fixture(&[]);
    let boxed = run_fixture(&["--features", "boxed"]);
    assert!(native.contains("dropped"), "no output:\n{}", native);
    assert_eq!(
        boxed, native,
        "left: with #[quorel], right: native async fn"
    );
}
