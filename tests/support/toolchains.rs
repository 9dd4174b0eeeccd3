//! Finding the tools the cross-checking suites run: `quorel-expand`, other
//! Rust toolchains, and the proc-macro library cargo built for the tests.
//! A missing tool is a visible skip, never a silent pass.
#![allow(dead_code)]

use std::env;
use std::ffi::OsStr;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

pub fn root() -> &'static Path {
    Path::new(env!("CARGO_MANIFEST_DIR")).parent().unwrap()
}

/// Says, on the test's stderr, why the test did nothing.
pub fn skip(test: &str, why: &str) {
    eprintln!("SKIPPED {}: {}", test, why);
}

/// `quorel-expand`: from QUOREL_EXPAND_BIN (ctest sets it), else the
/// default CMake build directory.
pub fn quorel_expand() -> Option<PathBuf> {
    if let Some(path) = env::var_os("QUOREL_EXPAND_BIN") {
        let path = PathBuf::from(path);
        return if path.is_file() { Some(path) } else { None };
    }
    let default = root().join("build").join("quorel-expand");
    if default.is_file() {
        Some(default)
    } else {
        None
    }
}

/// `quorel-expand`, or a skip of `test` that says where it was looked for.
pub fn quorel_expand_or_skip(test: &str) -> Option<PathBuf> {
    let found = quorel_expand();
    if found.is_none() {
        skip(
            test,
            "quorel-expand not found (set QUOREL_EXPAND_BIN or build it into build/)",
        );
    }
    found
}

/// A rustup toolchain's `rustc` and `cargo`.
pub struct Toolchain {
    pub rustc: PathBuf,
    pub cargo: PathBuf,
}

impl Toolchain {
    pub fn rustup(name: &str) -> Option<Toolchain> {
        let which = |tool: &str| -> Option<PathBuf> {
            let out = Command::new("rustup")
                .args(["which", "--toolchain", name, tool])
                .env_remove("RUSTUP_TOOLCHAIN")
                .output()
                .ok()?;
            if !out.status.success() {
                return None;
            }
            let path = PathBuf::from(String::from_utf8_lossy(&out.stdout).trim());
            if path.is_file() {
                Some(path)
            } else {
                None
            }
        };
        Some(Toolchain {
            rustc: which("rustc")?,
            cargo: which("cargo")?,
        })
    }

    pub fn at(rustc: &str, cargo: &str) -> Option<Toolchain> {
        let (rustc, cargo) = (PathBuf::from(rustc), PathBuf::from(cargo));
        if rustc.is_file() && cargo.is_file() {
            Some(Toolchain { rustc, cargo })
        } else {
            None
        }
    }

    pub fn version(&self) -> String {
        Command::new(&self.rustc)
            .arg("--version")
            .output()
            .map(|o| String::from_utf8_lossy(&o.stdout).trim().to_owned())
            .unwrap_or_default()
    }

    /// A cargo of this toolchain, with nothing of the calling cargo's
    /// environment that could pick another compiler or target directory.
    pub fn cargo_command(&self) -> Command {
        let mut cmd = Command::new(&self.cargo);
        for var in &[
            "RUSTUP_TOOLCHAIN",
            "RUSTC_WRAPPER",
            "RUSTC_WORKSPACE_WRAPPER",
            "RUSTDOC",
            "RUSTFLAGS",
            "CARGO_ENCODED_RUSTFLAGS",
            "CARGO_TARGET_DIR",
            "CARGO_BUILD_TARGET_DIR",
            "CARGO_BUILD_RUSTC",
        ] {
            cmd.env_remove(var);
        }
        cmd.env("RUSTC", &self.rustc);
        if let Some(bin) = self.rustc.parent() {
            let path = env::var_os("PATH").unwrap_or_default();
            let mut dirs = vec![bin.to_path_buf()];
            dirs.extend(env::split_paths(&path));
            if let Ok(joined) = env::join_paths(dirs) {
                cmd.env("PATH", joined);
            }
        }
        cmd
    }

    /// Builds this package's proc-macro library with this toolchain into
    /// `target_dir` and returns the library's path.
    pub fn build_proc_macro(&self, target_dir: &Path) -> Result<PathBuf, String> {
        let out = self
            .cargo_command()
            .args(["build", "--lib", "--offline", "--message-format=json"])
            .arg("--manifest-path")
            .arg(root().join("Cargo.toml"))
            .arg("--target-dir")
            .arg(target_dir)
            .output()
            .map_err(|e| format!("cannot run {}: {}", self.cargo.display(), e))?;
        if !out.status.success() {
            return Err(format!(
                "{} build failed:\n{}",
                self.cargo.display(),
                String::from_utf8_lossy(&out.stderr)
            ));
        }
        // cargo prints one JSON object per line; the proc-macro artifact
        // names the shared library.
        let stdout = String::from_utf8_lossy(&out.stdout);
        for line in stdout.lines() {
            if !line.contains("\"proc-macro\"") {
                continue;
            }
            let message = super::json::Json::parse(line)?;
            let files = message.get("filenames").and_then(|f| f.as_array());
            for file in files.unwrap_or(&[]) {
                if let Some(path) = file.as_str() {
                    if is_shared_library(Path::new(path)) {
                        return Ok(PathBuf::from(path));
                    }
                }
            }
        }
        Err(format!(
            "no proc-macro library in cargo's output:\n{}",
            stdout
        ))
    }
}

fn is_shared_library(path: &Path) -> bool {
    matches!(
        path.extension().and_then(OsStr::to_str),
        Some("so") | Some("dylib") | Some("dll")
    )
}

/// The proc-macro library cargo built for this test binary: it sits in the
/// same `deps` directory. The newest wins when several builds left one.
pub fn proc_macro_beside_test() -> Option<PathBuf> {
    let exe = env::current_exe().ok()?;
    let deps = exe.parent()?;
    let mut found: Vec<(std::time::SystemTime, PathBuf)> = fs::read_dir(deps)
        .ok()?
        .flatten()
        .map(|e| e.path())
        .filter(|p| {
            let name = p.file_name().and_then(OsStr::to_str).unwrap_or("");
            name.starts_with("libquorel-") && is_shared_library(p)
        })
        .filter_map(|p| Some((fs::metadata(&p).ok()?.modified().ok()?, p)))
        .collect();
    found.sort();
    found.pop().map(|(_, p)| p)
}

/// Runs `cmd` to completion, feeding it `stdin`.
pub fn run_with_input(cmd: &mut Command, stdin: &[u8]) -> std::io::Result<Output> {
    use std::io::Write;
    use std::process::Stdio;
    let mut child = cmd
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()?;
    let mut input = child.stdin.take().expect("piped stdin");
    let data = stdin.to_vec();
    // Written from a thread so a child that answers while reading cannot
    // deadlock against a full pipe.
    let writer = std::thread::spawn(move || {
        let _ = input.write_all(&data);
    });
    let output = child.wait_with_output()?;
    let _ = writer.join();
    Ok(output)
}
