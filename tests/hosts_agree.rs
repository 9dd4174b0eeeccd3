//! The compiler host (the proc macro inside rustc) and the source host
//! (`quorel-expand`, with its own lexer) must expand every annotated item
//! to the same tokens.
//!
//! The oracle is the compiler's own expansion: for each source that uses
//! the macro, nightly rustc prints the crate with `-Zunpretty=expanded`
//! once as written (the macro runs inside rustc) and once after
//! `quorel-expand` rewrote it, with a stand-in for the macro that turns any
//! invocation quorel-expand left into a compile error. Both texts went
//! through the same expansion of `println!`, `format!`, ... and the same
//! pretty printer, so they must be the same token for token.
//!
//! The sources are this repository's (see `macro_sources`) and the cases of
//! tests/fixtures/hosts_agree/, which each stand for a way the two hosts
//! could part.

#[path = "support/json.rs"]
mod json;
#[path = "support/macro_sources.rs"]
mod macro_sources;
#[path = "support/rust_lexer.rs"]
mod rust_lexer;
#[path = "support/toolchains.rs"]
mod toolchains;

use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::thread;

use macro_sources::{annotated_lines, sources, CrateType, Source};
use rust_lexer::{first_difference, tokenize, Kind, Token};
use toolchains::{quorel_expand_or_skip, run_with_input, skip, Toolchain};

struct Expander<'a> {
    nightly: &'a Toolchain,
    proc_macro: &'a Path,
    /// A macro named `quorel` whose every invocation is a compile error.
    stand_in: &'a Path,
    quorel_expand: &'a Path,
}

/// What one rustc run printed.
struct Expansion {
    text: String,
    /// `error: message` lines of `--error-format=short`, positions cut off.
    errors: Vec<String>,
    /// The same lines with their `file:line:col` kept.
    located_errors: Vec<String>,
    stderr: String,
}

impl Expansion {
    fn from(output: Output) -> Expansion {
        let stderr = String::from_utf8_lossy(&output.stderr).into_owned();
        let located_errors: Vec<String> = stderr
            .lines()
            .filter(|l| l.contains(": error") && !l.contains("aborting due to"))
            .map(str::to_owned)
            .collect();
        let errors = located_errors
            .iter()
            .map(|l| {
                l.find(": error")
                    .map_or(l.as_str(), |at| &l[at + 2..])
                    .to_owned()
            })
            .collect();
        Expansion {
            text: String::from_utf8_lossy(&output.stdout).into_owned(),
            errors,
            located_errors,
            stderr,
        }
    }
}

impl<'a> Expander<'a> {
    /// Runs nightly rustc's expansion in the source's directory, on the file
    /// itself (`input` None) or on `input` given as standard input, so that
    /// `mod` paths resolve the same way for both.
    fn rustc(&self, source: &Source, input: Option<&str>, proc_macro: &Path) -> Expansion {
        let dir = source.path.parent().expect("a source has a directory");
        let file = source.path.file_name().expect("a source has a name");
        let crate_name = source
            .path
            .file_stem()
            .and_then(|s| s.to_str())
            .map(|s| s.replace('-', "_"))
            .unwrap_or_default();
        let mut cmd = Command::new(&self.nightly.rustc);
        cmd.current_dir(dir)
            .env_remove("RUSTUP_TOOLCHAIN")
            .args(["--edition", &source.edition, "--crate-name", &crate_name])
            .args(match source.crate_type {
                CrateType::Test => &["--test"][..],
                CrateType::Bin => &["--crate-type", "bin"][..],
                CrateType::Lib => &["--crate-type", "lib"][..],
            })
            .args(["-Zunpretty=expanded", "--error-format=short"])
            .arg("--extern")
            .arg(format!("quorel={}", proc_macro.display()));
        let output = match input {
            None => cmd.arg(file).output(),
            Some(text) => run_with_input(cmd.arg("-"), text.as_bytes()),
        };
        Expansion::from(output.expect("nightly rustc runs"))
    }

    /// `quorel-expand` on the file, run where rustc runs so that its error
    /// locations name the file the same way.
    fn source_host(&self, source: &Source) -> Output {
        Command::new(self.quorel_expand)
            .current_dir(source.path.parent().expect("a source has a directory"))
            .arg(source.path.file_name().expect("a source has a name"))
            .output()
            .expect("quorel-expand runs")
    }

    /// Compares both hosts on `source`; `Err` explains the first mismatch.
    fn check(&self, source: &Source) -> Result<String, String> {
        let compiler_host = self.rustc(source, None, self.proc_macro);
        let expanded = self.source_host(source);
        let status = expanded.status.code().unwrap_or(-1);
        if status != 0 && status != 1 {
            return Err(format!(
                "quorel-expand failed ({}):\n{}",
                status,
                String::from_utf8_lossy(&expanded.stderr)
            ));
        }
        let rewritten = String::from_utf8_lossy(&expanded.stdout).into_owned();
        let source_host = self.rustc(source, Some(&rewritten), self.stand_in);

        // Items the macro refuses: quorel-expand reports each where rustc
        // does, with the same message. rustc may report more (its own
        // parse errors, or names that only hygiene keeps apart, which no
        // text can carry), but nothing the source host's output adds.
        let own: Vec<String> = String::from_utf8_lossy(&expanded.stderr)
            .lines()
            .filter(|l| l.contains(": error"))
            .map(str::to_owned)
            .collect();
        if (status == 1) == own.is_empty() {
            return Err(format!(
                "quorel-expand exited {} and reported:\n{}",
                status,
                String::from_utf8_lossy(&expanded.stderr)
            ));
        }
        if source_host.stderr.contains(STAND_IN_ERROR) {
            return Err(format!(
                "quorel-expand left invocations for the compiler:\n{}",
                source_host.stderr
            ));
        }
        let missing: Vec<&String> = own
            .iter()
            .filter(|e| !compiler_host.located_errors.contains(e))
            .collect();
        let added: Vec<&String> = source_host
            .errors
            .iter()
            .filter(|e| !compiler_host.errors.contains(e))
            .collect();
        if !missing.is_empty() || !added.is_empty() {
            return Err(format!(
                "the hosts' errors differ: quorel-expand reported {:?} and its output adds {:?}\n\
                 compiler host:\n{}\nsource host (through rustc):\n{}",
                missing, added, compiler_host.stderr, source_host.stderr
            ));
        }
        if annotated_lines(&rewritten) != 0 {
            return Err("quorel-expand's output still carries #[quorel]".to_owned());
        }
        // rustc prints the expansion even when it reports errors; an empty
        // output means it stopped before expanding.
        if compiler_host.text.is_empty() != source_host.text.is_empty() {
            return Err(format!(
                "only one host's output expands:\ncompiler host:\n{}\nsource host (through rustc):\n{}",
                compiler_host.stderr, source_host.stderr
            ));
        }
        let left = normalize(&compiler_host.text)?;
        let right = normalize(&source_host.text)?;
        let items = std::fs::read_to_string(&source.path).map_or(0, |t| annotated_lines(&t));
        match first_difference(&left, &right) {
            None => Ok(format!(
                "{} annotated items ({} refused), {} tokens expanded alike",
                items,
                own.len(),
                left.len()
            )),
            Some(difference) => Err(format!(
                "left is the compiler host, right the source host; {}",
                difference
            )),
        }
    }
}

/// The expansion's tokens, with the test harness's record of where each
/// `#[test]` fn sits masked: quorel-expand lays out an expanded item on
/// lines of its own, so the lines of later tests move, and a file read from
/// standard input has no name.
fn normalize(text: &str) -> Result<Vec<Token>, String> {
    const POSITION_FIELDS: &[&str] = &[
        "source_file",
        "start_line",
        "start_col",
        "end_line",
        "end_col",
        "test_type",
    ];
    let tokens = tokenize(text)?;
    let mut out = Vec::with_capacity(tokens.len());
    let mut i = 0;
    while i < tokens.len() {
        let token = &tokens[i];
        i += 1;
        // quorel-expand keeps a doc comment of the file as a comment, which
        // rustc prints as one; from the macro it comes as the attribute.
        if let Kind::DocComment { inner } = token.kind {
            out.push(Token::new(Kind::Punct, "#"));
            if inner {
                out.push(Token::new(Kind::Punct, "!"));
            }
            out.push(Token::new(Kind::Open, "["));
            out.push(Token::new(Kind::Ident, "doc"));
            out.push(Token::new(Kind::Punct, "="));
            let escaped: String = token.text.chars().flat_map(char::escape_debug).collect();
            out.push(Token::new(Kind::Literal, &format!("\"{escaped}\"")));
            out.push(Token::new(Kind::Close, "]"));
            continue;
        }
        out.push(token.clone());
        let is_field = token.kind == Kind::Ident && POSITION_FIELDS.contains(&token.text.as_str());
        let colon = tokens.get(i).map_or(false, |t| t.text == ":" && !t.joint);
        if is_field && colon {
            out.push(tokens[i].clone());
            i += 1;
            let mut depth = 0usize;
            while let Some(t) = tokens.get(i) {
                match t.kind {
                    Kind::Open => depth += 1,
                    Kind::Close if depth == 0 => break,
                    Kind::Close => depth -= 1,
                    Kind::Punct if depth == 0 && t.text == "," => break,
                    _ => {}
                }
                i += 1;
            }
            out.push(Token::new(Kind::Ident, "<position>"));
        }
    }
    Ok(out)
}

const STAND_IN_ERROR: &str = "quorel-expand left this invocation of the macro";

/// Builds the stand-in macro with `toolchain` into `dir`.
fn build_stand_in(toolchain: &Toolchain, dir: &Path) -> Result<PathBuf, String> {
    std::fs::create_dir_all(dir).map_err(|e| e.to_string())?;
    let source = dir.join("stand_in.rs");
    let text = format!(
        "extern crate proc_macro;\n\
         #[proc_macro_attribute]\n\
         pub fn quorel(_: proc_macro::TokenStream, _: proc_macro::TokenStream) \
         -> proc_macro::TokenStream {{\n    \
         \"::core::compile_error!(\\\"{}\\\");\".parse().unwrap()\n}}\n",
        STAND_IN_ERROR
    );
    std::fs::write(&source, text).map_err(|e| e.to_string())?;
    let out = Command::new(&toolchain.rustc)
        .env_remove("RUSTUP_TOOLCHAIN")
        .args([
            "--edition",
            "2021",
            "--crate-type",
            "proc-macro",
            "--crate-name",
            "quorel",
        ])
        .arg("--out-dir")
        .arg(dir)
        .arg(&source)
        .output()
        .map_err(|e| e.to_string())?;
    if !out.status.success() {
        return Err(String::from_utf8_lossy(&out.stderr).into_owned());
    }
    std::fs::read_dir(dir)
        .map_err(|e| e.to_string())?
        .flatten()
        .map(|e| e.path())
        .find(|p| {
            p.extension()
                .map_or(false, |e| e == "so" || e == "dylib" || e == "dll")
        })
        .ok_or_else(|| "rustc made no library".to_owned())
}

/// The cases of tests/fixtures/hosts_agree/, each a library of edition 2021.
fn cases() -> Vec<Source> {
    let dir = toolchains::root().join("tests/fixtures/hosts_agree");
    let mut files: Vec<PathBuf> = std::fs::read_dir(&dir)
        .map(|entries| entries.flatten().map(|e| e.path()).collect())
        .unwrap_or_default();
    files.retain(|p| p.extension().map_or(false, |e| e == "rs"));
    files.sort();
    files
        .into_iter()
        .map(|path| Source {
            name: format!(
                "tests/fixtures/hosts_agree/{}",
                path.file_name().unwrap_or_default().to_string_lossy()
            ),
            path,
            crate_type: CrateType::Lib,
            edition: "2021".to_owned(),
        })
        .collect()
}

#[test]
fn both_hosts_expand_every_annotated_item_to_the_same_tokens() {
    const TEST: &str = "hosts_agree";
    let quorel_expand = match quorel_expand_or_skip(TEST) {
        Some(path) => path,
        None => return,
    };
    let nightly = match Toolchain::rustup("nightly") {
        Some(toolchain) => toolchain,
        None => {
            return skip(
                TEST,
                "no nightly toolchain (rustup which --toolchain nightly rustc)",
            )
        }
    };
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("nightly");
    let proc_macro = nightly
        .build_proc_macro(&target)
        .unwrap_or_else(|e| panic!("building the macro with nightly: {}", e));

    let stand_in = build_stand_in(&nightly, &target.join("stand_in"))
        .unwrap_or_else(|e| panic!("building the stand-in macro: {}", e));

    let mut sources = sources();
    assert!(
        sources.iter().any(|s| s.name.ends_with("runtime.rs")),
        "tests/runtime.rs should be among the sources"
    );
    let cases = cases();
    assert!(
        cases.len() >= 4,
        "tests/fixtures/hosts_agree/ has its cases"
    );
    sources.extend(cases);
    let expander = Expander {
        nightly: &nightly,
        proc_macro: &proc_macro,
        stand_in: &stand_in,
        quorel_expand: &quorel_expand,
    };
    let results: Vec<(String, Result<String, String>)> = thread::scope(|scope| {
        let handles: Vec<_> = sources
            .iter()
            .map(|source| {
                let expander = &expander;
                scope.spawn(move || (source.name.clone(), expander.check(source)))
            })
            .collect();
        handles
            .into_iter()
            .map(|h| h.join().expect("no panic"))
            .collect()
    });

    let mut failures = Vec::new();
    for (name, result) in &results {
        match result {
            Ok(summary) => eprintln!("hosts agree on {}: {}", name, summary),
            Err(why) => failures.push(format!("{}: {}", name, why)),
        }
    }
    assert!(failures.is_empty(), "\n{}", failures.join("\n\n"));
}

#[test]
fn the_lexer_cuts_tokens_where_rustc_does() {
    // (text, tokens as kind-letter:text), where I ident, L lifetime,
    // N literal, P punct, O/C delimiters, D doc comment.
    let cases: &[(&str, &[&str])] = &[
        (
            "'a' 'a '\\'' b'\\'' '\\u{1F600}'",
            &["N:'a'", "L:'a", "N:'\\''", "N:b'\\''", "N:'\\u{1F600}'"],
        ),
        (
            "r#type r#\"q\"# br##\"a\"#b\"## cr\"c\" c\"d\" b\"e\"",
            &[
                "I:r#type",
                "N:r#\"q\"#",
                "N:br##\"a\"#b\"##",
                "N:cr\"c\"",
                "N:c\"d\"",
                "N:b\"e\"",
            ],
        ),
        (
            "1..2 1.0f32 1.max() x.0.1 1e3 1E-3 0x1e3 2.",
            &[
                "N:1", "P:.", "P:.", "N:2", "N:1.0f32", "N:1", "P:.", "I:max", "O:(", "C:)", "I:x",
                "P:.", "N:0.1", "N:1e3", "N:1E-3", "N:0x1e3", "N:2.",
            ],
        ),
        (
            "/// outer\n//! inner\n//// plain\n/**/ /* a /* b */ c */ /** block */ x",
            &["D:/// outer", "D://! inner", "D:/// block ", "I:x"],
        ),
        (
            "\"a\\\"b\"suffix 'static: ::<>",
            &[
                "N:\"a\\\"b\"suffix",
                "L:'static",
                "P::",
                "P::",
                "P::",
                "P:<",
                "P:>",
            ],
        ),
    ];
    for (text, expected) in cases {
        let tokens = tokenize(text).unwrap_or_else(|e| panic!("{}: {}", text, e));
        let got: Vec<String> = tokens
            .iter()
            .map(|t| {
                let letter = match t.kind {
                    Kind::Ident => 'I',
                    Kind::Lifetime => 'L',
                    Kind::Literal => 'N',
                    Kind::Punct => 'P',
                    Kind::Open => 'O',
                    Kind::Close => 'C',
                    Kind::DocComment { .. } => 'D',
                };
                format!("{}:{}", letter, t)
            })
            .collect();
        assert_eq!(got, *expected, "{}", text);
    }
    let joints: Vec<bool> = tokenize("a::b -> c")
        .unwrap()
        .iter()
        .map(|t| t.joint)
        .collect();
    assert_eq!(joints, [false, true, false, false, true, false, false]);
}

#[test]
fn the_comparison_sees_a_changed_token() {
    // A differing token must be found, and the harness's positions must not
    // count as one.
    let left =
        normalize("fn f() { x :: y } const T: D = D { start_line: 10usize, end_col: 4usize };")
            .unwrap();
    let same =
        normalize("fn f() { x :: y } const T: D = D { start_line: 3usize, end_col: 9usize };")
            .unwrap();
    let changed =
        normalize("fn f() { x :: z } const T: D = D { start_line: 10usize, end_col: 4usize };")
            .unwrap();
    assert!(first_difference(&left, &same).is_none());
    let report = first_difference(&left, &changed).expect("a difference");
    assert!(
        report.contains(">>>y<<<") && report.contains(">>>z<<<"),
        "{}",
        report
    );
}
