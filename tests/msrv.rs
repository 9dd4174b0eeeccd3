//! The oldest compiler at hand builds the macro and compiles what it
//! generates: Debian's packaged rustc (apt's `rustc` and `cargo`, in
//! /usr/bin, 1.63 on bookworm) builds the library, then compiles and runs
//! tests/runtime.rs and the examples, and compiles the sample of tricky
//! tokens with warnings denied. docs/msrv.md has the findings.
//!
//! The shared executor uses `std::pin::pin!` (1.68); the copies compiled
//! here get one that boxes the future instead.

#[path = "support/json.rs"]
mod json;
#[path = "support/toolchains.rs"]
mod toolchains;

use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

use toolchains::{root, skip, Toolchain};

/// The examples' executor for compilers without `std::pin::pin!` (1.68):
/// the same code, with the future boxed instead of pinned on the stack.
fn boxing_executor() -> String {
    let source = fs::read_to_string(root().join("examples/support/executor.rs")).unwrap();
    let boxing = source
        .replace("use std::pin::pin;\n", "")
        .replace("pin!(future)", "Box::pin(future)");
    assert!(
        boxing.contains("Box::pin(future)") && !boxing.contains("pin!"),
        "examples/support/executor.rs no longer pins with `pin!(future)`"
    );
    boxing
}

struct Case {
    /// Relative to the repository root.
    source: String,
    args: &'static [&'static str],
    run: bool,
}

/// Copies `source` into `mirror` at the same relative place, where its
/// `#[path = "../examples/support/executor.rs"]` (or
/// `"support/executor.rs"`) finds the boxing executor.
fn mirror_source(mirror: &Path, source: &str) -> PathBuf {
    let to = mirror.join(source);
    fs::create_dir_all(to.parent().unwrap()).unwrap();
    fs::copy(root().join(source), &to).unwrap();
    to
}

#[test]
fn debians_rustc_builds_the_macro_and_its_expansions() {
    const TEST: &str = "msrv";
    let debian = match Toolchain::at("/usr/bin/rustc", "/usr/bin/cargo") {
        Some(toolchain) => toolchain,
        None => {
            return skip(
                TEST,
                "Debian's rustc is not installed (apt-get install rustc cargo)",
            )
        }
    };
    let version = debian.version();
    eprintln!("checking with {}", version);
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("debian-rustc");
    let library = debian
        .build_proc_macro(&target)
        .unwrap_or_else(|e| panic!("{} does not build the macro: {}", version, e));

    let mirror = target.join("sources");
    let _ = fs::remove_dir_all(&mirror);
    let executor = mirror.join("examples").join("support").join("executor.rs");
    fs::create_dir_all(executor.parent().unwrap()).unwrap();
    fs::write(&executor, boxing_executor()).unwrap();

    let mut cases = vec![
        Case {
            source: "tests/runtime.rs".to_owned(),
            args: &["--test"],
            run: true,
        },
        Case {
            source: "tests/support/hosts_sample.rs".to_owned(),
            args: &["--crate-type", "lib", "-D", "warnings"],
            run: false,
        },
    ];
    let mut examples: Vec<String> = fs::read_dir(root().join("examples"))
        .unwrap()
        .flatten()
        .map(|e| e.path())
        .filter(|p| p.extension().map_or(false, |e| e == "rs"))
        .map(|p| format!("examples/{}", p.file_name().unwrap().to_string_lossy()))
        .collect();
    examples.sort();
    for example in examples {
        cases.push(Case {
            source: example,
            args: &["--crate-type", "bin"],
            run: true,
        });
    }

    let mut failures = Vec::new();
    for case in &cases {
        let source = mirror_source(&mirror, &case.source);
        let binary = target.join(
            Path::new(&case.source)
                .file_stem()
                .unwrap()
                .to_string_lossy()
                .into_owned(),
        );
        let compiled = Command::new(&debian.rustc)
            .args(["--edition", "2021", "--crate-name", "case"])
            .args(case.args)
            .arg("--extern")
            .arg(format!("quorel={}", library.display()))
            .arg("-o")
            .arg(&binary)
            .arg(&source)
            .output()
            .expect("rustc runs");
        let stderr = String::from_utf8_lossy(&compiled.stderr);
        if !compiled.status.success() {
            failures.push(format!("{} does not compile:\n{}", case.source, stderr));
            continue;
        }
        // The generated `#[allow(elided_named_lifetimes)]` names a lint
        // this compiler does not know; the call-site span must keep it
        // quiet.
        if stderr.contains("unknown lint") {
            failures.push(format!(
                "{} warns of unknown lints:\n{}",
                case.source, stderr
            ));
        }
        if case.run {
            let ran = Command::new(&binary)
                .current_dir(&target)
                .output()
                .expect("the binary runs");
            if !ran.status.success() {
                failures.push(format!(
                    "{} fails when run:\n{}\n{}",
                    case.source,
                    String::from_utf8_lossy(&ran.stdout),
                    String::from_utf8_lossy(&ran.stderr)
                ));
            }
        }
        eprintln!(
            "{}: {} {}",
            case.source,
            version,
            if case.run {
                "compiles and runs it"
            } else {
                "compiles it"
            }
        );
    }
    assert!(failures.is_empty(), "\n{}", failures.join("\n\n"));
}
