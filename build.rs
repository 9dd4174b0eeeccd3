//! Compiles the C++ core into a static library for the proc-macro shim.
//!
//! The core is always built optimised, whatever the cargo profile: a debug
//! build of the user's crate must not get a slow macro. Objects are compiled
//! in parallel and kept in OUT_DIR with dependency files, so a rerun only
//! recompiles what a changed source or header touches.

use std::collections::VecDeque;
use std::env;
use std::ffi::OsString;
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::{Arc, Mutex};
use std::thread;
use std::time::SystemTime;

const ALWAYS_FLAGS: &[&str] = &["-O2", "-std=c++20", "-fPIC"];
const HEADER_EXTENSIONS: &[&str] = &["h", "hpp", "def", "inc"];
const EXCLUDED_SUFFIXES: &[&str] = &["_test.cpp", "_bench.cpp", "_fuzz.cpp"];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = root.join("src");

    println!("cargo:rerun-if-changed=build.rs");
    for var in &["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={}", var);
    }

    let mut sources = Vec::new();
    let mut dirs = Vec::new();
    let mut headers = Vec::new();
    walk(&src, &mut dirs, &mut sources, &mut headers);
    sources.sort();
    let units: Vec<PathBuf> = sources
        .into_iter()
        .filter(|p| is_core_source(&src, p))
        .collect();
    // A directory makes cargo notice files added to it.
    for path in dirs.iter().chain(&units).chain(&headers) {
        println!("cargo:rerun-if-changed={}", path.display());
    }

    let compiler = find_compiler();
    let mut flags: Vec<OsString> = ALWAYS_FLAGS.iter().map(OsString::from).collect();
    flags.push(OsString::from(format!("-I{}", src.display())));
    if env::var_os("CARGO_FEATURE_TIMING").is_some() {
        flags.push(OsString::from("-DQUOREL_TIMING=1"));
    }
    if let Some(extra) = env::var_os("CXXFLAGS") {
        let extra = extra.to_string_lossy().into_owned();
        flags.extend(extra.split_whitespace().map(OsString::from));
    }

    let obj_dir = out_dir.join("obj");
    let fresh = same_configuration(&obj_dir, &compiler, &flags);
    let jobs: Vec<Job> = units
        .iter()
        .map(|source| {
            let rel = source.strip_prefix(&src).unwrap_or(source);
            let object = obj_dir.join(rel).with_extension("o");
            Job {
                source: source.clone(),
                depfile: object.with_extension("d"),
                object,
            }
        })
        .collect();
    let objects: Vec<PathBuf> = jobs.iter().map(|j| j.object.clone()).collect();
    let stale: Vec<Job> = jobs
        .into_iter()
        .filter(|j| !fresh || !up_to_date(j))
        .collect();

    let rebuilt = !stale.is_empty();
    compile_all(&compiler, &flags, stale);
    if !fresh {
        record_configuration(&obj_dir, &compiler, &flags);
    }

    let archive = out_dir.join("libquorel_core.a");
    if rebuilt || !archive.exists() {
        make_archive(&archive, &objects);
    }
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quorel_core");
    link_cxx_runtime(&compiler, &out_dir);
}

/// A compiler command: the program and the arguments that came with it in
/// CXX (e.g. `ccache g++`).
struct Compiler {
    program: OsString,
    args: Vec<OsString>,
}

impl Compiler {
    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.program);
        cmd.args(&self.args);
        cmd
    }

    /// Runs `--version`, which every supported compiler answers.
    fn probe(&self) -> Result<(), String> {
        let status = self
            .command()
            .arg("--version")
            .stdout(Stdio::null())
            .stderr(Stdio::null())
            .status()
            .map_err(|e| e.to_string())?;
        if status.success() {
            Ok(())
        } else {
            Err(format!("`--version` failed ({})", status))
        }
    }

    fn describe(&self) -> String {
        let mut text = self.program.to_string_lossy().into_owned();
        for arg in &self.args {
            text.push(' ');
            text.push_str(&arg.to_string_lossy());
        }
        text
    }
}

fn find_compiler() -> Compiler {
    if let Some(cxx) = env::var_os("CXX") {
        let cxx = cxx.to_string_lossy().into_owned();
        let mut words = cxx.split_whitespace().map(OsString::from);
        if let Some(program) = words.next() {
            let compiler = Compiler {
                program,
                args: words.collect(),
            };
            if let Err(e) = compiler.probe() {
                fail(&format!(
                    "quorel: the C++ compiler `{}` named by CXX does not run: {}",
                    compiler.describe(),
                    e
                ));
            }
            return compiler;
        }
    }
    for name in &["c++", "g++", "clang++"] {
        let compiler = Compiler {
            program: OsString::from(name),
            args: Vec::new(),
        };
        if compiler.probe().is_ok() {
            return compiler;
        }
    }
    fail("quorel: no C++ compiler found: set CXX or install g++");
}

fn fail(message: &str) -> ! {
    eprintln!("{}", message);
    println!("cargo:warning={}", message);
    std::process::exit(1);
}

fn walk(
    dir: &Path,
    dirs: &mut Vec<PathBuf>,
    sources: &mut Vec<PathBuf>,
    headers: &mut Vec<PathBuf>,
) {
    let mut pending = vec![dir.to_path_buf()];
    while let Some(dir) = pending.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(e) => fail(&format!("quorel: cannot read {}: {}", dir.display(), e)),
        };
        dirs.push(dir);
        for entry in entries.flatten() {
            let path = entry.path();
            if path.is_dir() {
                pending.push(path);
                continue;
            }
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => sources.push(path),
                Some(ext) if HEADER_EXTENSIONS.contains(&ext) => headers.push(path),
                _ => {}
            }
        }
    }
}

/// The same set as the `quorel_core` target of CMakeLists.txt.
fn is_core_source(src: &Path, path: &Path) -> bool {
    let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
    !EXCLUDED_SUFFIXES.iter().any(|s| name.ends_with(s))
        && !path.starts_with(src.join("hosts").join("source"))
}

struct Job {
    source: PathBuf,
    object: PathBuf,
    depfile: PathBuf,
}

fn configuration(compiler: &Compiler, flags: &[OsString]) -> String {
    let mut config = compiler.describe();
    for flag in flags {
        config.push('\n');
        config.push_str(&flag.to_string_lossy());
    }
    config
}

/// Whether the objects in `obj_dir` were built by this compiler with these
/// flags. A changed configuration forgets the old one at once, so that an
/// interrupted rebuild cannot leave old objects passing for new ones.
fn same_configuration(obj_dir: &Path, compiler: &Compiler, flags: &[OsString]) -> bool {
    let stamp = obj_dir.join("configuration");
    let config = configuration(compiler, flags);
    let same = fs::read_to_string(&stamp).map_or(false, |old| old == config);
    if !same {
        let _ = fs::remove_file(&stamp);
    }
    same
}

fn record_configuration(obj_dir: &Path, compiler: &Compiler, flags: &[OsString]) {
    let _ = fs::create_dir_all(obj_dir);
    let _ = fs::write(
        obj_dir.join("configuration"),
        configuration(compiler, flags),
    );
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// An object is current when it is newer than every file its dependency
/// file names (the source and each header it included).
fn up_to_date(job: &Job) -> bool {
    let built = match modified(&job.object) {
        Some(t) => t,
        None => return false,
    };
    let deps = match fs::read_to_string(&job.depfile) {
        Ok(text) => text,
        Err(_) => return false,
    };
    let inputs = parse_depfile(&deps);
    !inputs.is_empty()
        && inputs
            .iter()
            .all(|p| modified(Path::new(p)).map_or(false, |t| t <= built))
}

/// The prerequisites of a make rule `target: a b \<newline> c`, with `\ `
/// escaped spaces.
fn parse_depfile(text: &str) -> Vec<String> {
    let body = match text.find(": ") {
        Some(at) => &text[at + 2..],
        None => return Vec::new(),
    };
    let mut paths = Vec::new();
    let mut current = String::new();
    let mut chars = body.chars().peekable();
    while let Some(c) = chars.next() {
        match c {
            '\\' => match chars.peek() {
                Some(' ') => {
                    current.push(' ');
                    chars.next();
                }
                Some('\n') | Some('\r') => {
                    chars.next();
                }
                _ => current.push('\\'),
            },
            c if c.is_whitespace() => {
                if !current.is_empty() {
                    paths.push(std::mem::take(&mut current));
                }
            }
            c => current.push(c),
        }
    }
    if !current.is_empty() {
        paths.push(current);
    }
    paths
}

fn compile_all(compiler: &Compiler, flags: &[OsString], jobs: Vec<Job>) {
    if jobs.is_empty() {
        return;
    }
    let workers = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1)
        .max(1)
        .min(jobs.len());
    let queue = Arc::new(Mutex::new(jobs.into_iter().collect::<VecDeque<Job>>()));
    let failures = Arc::new(Mutex::new(Vec::<String>::new()));
    let compiler = Arc::new(Compiler {
        program: compiler.program.clone(),
        args: compiler.args.clone(),
    });
    let flags = Arc::new(flags.to_vec());
    let handles: Vec<_> = (0..workers)
        .map(|_| {
            let queue = Arc::clone(&queue);
            let failures = Arc::clone(&failures);
            let compiler = Arc::clone(&compiler);
            let flags = Arc::clone(&flags);
            thread::spawn(move || loop {
                let job = match queue.lock().unwrap().pop_front() {
                    Some(job) => job,
                    None => return,
                };
                if let Err(report) = compile(&compiler, &flags, &job) {
                    failures.lock().unwrap().push(report);
                }
            })
        })
        .collect();
    for handle in handles {
        handle.join().expect("quorel: compile worker panicked");
    }
    let failures = failures.lock().unwrap();
    if !failures.is_empty() {
        let stderr = std::io::stderr();
        let mut err = stderr.lock();
        for report in failures.iter() {
            let _ = writeln!(err, "{}", report);
        }
        drop(err);
        fail(&format!(
            "quorel: {} C++ translation unit(s) failed to compile with `{}`",
            failures.len(),
            compiler.describe()
        ));
    }
}

fn compile(compiler: &Compiler, flags: &[OsString], job: &Job) -> Result<(), String> {
    if let Some(parent) = job.object.parent() {
        fs::create_dir_all(parent).map_err(|e| format!("{}: {}", parent.display(), e))?;
    }
    // A failed compile must not leave an object that looks current.
    let _ = fs::remove_file(&job.depfile);
    let mut cmd = compiler.command();
    cmd.args(flags)
        .arg("-MMD")
        .arg("-MF")
        .arg(&job.depfile)
        .arg("-c")
        .arg(&job.source)
        .arg("-o")
        .arg(&job.object);
    let output = run(&mut cmd, &compiler.describe())?;
    if output.status.success() {
        Ok(())
    } else {
        Err(format!(
            "quorel: compiling {} failed ({}):\n{:?}\n{}",
            job.source.display(),
            output.status,
            cmd,
            String::from_utf8_lossy(&output.stderr)
        ))
    }
}

fn run(cmd: &mut Command, what: &str) -> Result<Output, String> {
    cmd.output()
        .map_err(|e| format!("quorel: cannot run `{}`: {}", what, e))
}

fn make_archive(archive: &Path, objects: &[PathBuf]) {
    let ar = env::var_os("AR").unwrap_or_else(|| OsString::from("ar"));
    // `ar` adds to an existing archive; members of deleted sources must go.
    let _ = fs::remove_file(archive);
    let mut cmd = Command::new(&ar);
    cmd.arg("crs").arg(archive).args(objects);
    let what = ar.to_string_lossy().into_owned();
    match run(&mut cmd, &what) {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(&format!(
            "quorel: `{}` failed to archive the core ({}):\n{}",
            what,
            output.status,
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(message) => fail(&message),
    }
}

/// Links the C++ standard library, statically when the toolchain has an
/// archive of it, so the macro loads into the compiler without depending on
/// a shared library the compiler's process may not find.
fn link_cxx_runtime(compiler: &Compiler, out_dir: &Path) {
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    if target_os == "macos" || target_os == "ios" || target_os == "freebsd" {
        println!("cargo:rustc-link-lib=dylib=c++");
        return;
    }
    if let Some(archive) = static_libstdcxx(compiler) {
        // A private name keeps the shared libstdc++ in the same directory
        // from being picked instead.
        let copy = out_dir.join("libquorel_stdcxx.a");
        let current =
            modified(&copy).map_or(false, |t| modified(&archive).map_or(false, |a| a <= t));
        if current || fs::copy(&archive, &copy).is_ok() {
            println!("cargo:rustc-link-lib=static=quorel_stdcxx");
            return;
        }
    }
    println!("cargo:rustc-link-lib=dylib=stdc++");
}

fn static_libstdcxx(compiler: &Compiler) -> Option<PathBuf> {
    let output = compiler
        .command()
        .arg("-print-file-name=libstdc++.a")
        .output()
        .ok()?;
    if !output.status.success() {
        return None;
    }
    let path = PathBuf::from(String::from_utf8_lossy(&output.stdout).trim());
    // The compiler echoes the bare name when it has no such file.
    if path.is_absolute() && path.is_file() {
        Some(path)
    } else {
        None
    }
}
