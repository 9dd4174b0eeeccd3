//! Compiles the C++ core into a static library for the proc-macro shim, and,
//! with the `cli` feature, the source host and quorel-expand's command line
//! for the `quorel-expand` binary.
//!
//! The sources are compiled as the few translation units in src/units/
//! (see its README.md), each at the optimisation its `// unit:` line asks
//! for, whatever the cargo profile: a debug build of the user's crate must
//! not get a slow macro. Units run in parallel within cargo's jobserver and
//! `NUM_JOBS`; objects stay in OUT_DIR with dependency files, so a rerun
//! only recompiles the units a changed source or header touches.

#[path = "core_build/jobserver.rs"]
mod jobserver;
#[path = "core_build/toolchain.rs"]
mod toolchain;
#[path = "core_build/units.rs"]
mod units;
#[path = "core_build/wire_format.rs"]
mod wire_format;

use std::env;
use std::fs::{self, File};
use std::io::{self, Write};
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};
use std::thread;
use std::time::{Duration, SystemTime};

use jobserver::Jobserver;
use toolchain::{Compiler, Family};
use units::Unit;

/// How many lines of a failing unit's diagnostics to show.
const SHOWN_ERROR_LINES: usize = 20;

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let host = env::var("HOST").expect("HOST");
    let src = root.join("src");
    let mut env = Env::default();

    // The compiler first: without one nothing else matters, and its
    // absence should be the only thing reported.
    let compiler = find_compiler(&mut env, &host);
    let user_flags = toolchain::user_flags(&mut |name| env.get(name), &host);
    let ar = toolchain::archiver(&mut |name| env.get(name), &compiler, &host);
    for name in &env.consulted {
        println!("cargo:rerun-if-env-changed={}", name);
    }

    let cli = env::var_os("CARGO_FEATURE_CLI").is_some();
    // Folders make cargo look at every file in them, new ones included.
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=core_build");
    println!("cargo:rerun-if-changed=src");
    if cli {
        println!("cargo:rerun-if-changed=cli");
    }

    write_wire_format(&src, &out_dir);

    let all_units = units::read_units(&src).unwrap_or_else(|e| fail(&format!("quorel: {}", e)));
    let wanted: &[&str] = if cli { units::LIBRARIES } else { &["core"] };
    let units: Vec<&Unit> = all_units
        .iter()
        .filter(|u| wanted.contains(&u.library.as_str()))
        .collect();

    // The shim reads it as it compiles (its timer, for the benchmarks); the
    // C++ does not.
    println!("cargo:rerun-if-env-changed=QUOREL_TIMING");
    let version = format!("\"{}\"", env::var("CARGO_PKG_VERSION").unwrap_or_default());
    let obj_dir = out_dir.join("obj");
    let _ = fs::create_dir_all(&obj_dir);
    let include = src.to_string_lossy().into_owned();
    let jobs: Vec<Job> = units
        .iter()
        .map(|unit| {
            let mut unit_defines: Vec<(&str, &str)> = Vec::new();
            if unit.library == "cli" {
                unit_defines.push(("QUOREL_VERSION", &version));
            }
            let mut args = toolchain::unit_flags(
                compiler.family,
                unit.optimise,
                &include,
                &unit_defines,
                &host,
            );
            args.extend(user_flags.iter().cloned());
            let object = obj_dir.join(toolchain::object_name(compiler.family, &unit.name));
            let depfile = obj_dir.join(format!("{}.d", unit.name));
            args.extend(toolchain::compile_words(
                compiler.family,
                &unit.path.to_string_lossy(),
                &object.to_string_lossy(),
                &depfile.to_string_lossy(),
            ));
            Job {
                name: unit.name.clone(),
                library: unit.library.clone(),
                cost: unit
                    .sources
                    .iter()
                    .filter_map(|s| fs::metadata(s).ok())
                    .map(|m| m.len())
                    .sum(),
                log: obj_dir.join(format!("{}.log", unit.name)),
                stamp: obj_dir.join(format!("{}.command", unit.name)),
                args,
                object,
                depfile,
            }
        })
        .collect();

    let stale: Vec<&Job> = jobs.iter().filter(|j| !j.up_to_date(&compiler)).collect();
    let rebuilt: Vec<String> = stale.iter().map(|j| j.library.clone()).collect();
    compile_all(&compiler, stale);

    // In link order for the binary: each library needs the ones after it.
    let mut archives = Vec::new();
    for library in wanted {
        let objects: Vec<String> = jobs
            .iter()
            .filter(|j| j.library == *library)
            .map(|j| j.object.to_string_lossy().into_owned())
            .collect();
        let name = format!("quorel_{}", library);
        let archive = out_dir.join(toolchain::archive_name(compiler.family, &name));
        if rebuilt.iter().any(|l| l == library) || !archive.exists() {
            make_archive(&ar, compiler.family, &archive, &objects);
        }
        archives.push(archive);
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quorel_core");
    let runtime = link_cxx_runtime(&compiler, &out_dir);
    if cli {
        // Only the binary calls into the command line; the proc macro does
        // not carry it. A static archive only resolves what comes before it,
        // so the binary names all of them again, in order.
        for archive in &archives {
            println!("cargo:rustc-link-arg-bins={}", archive.display());
        }
        if let Some(runtime) = runtime {
            println!("cargo:rustc-link-arg-bins={}", runtime);
        }
    }
}

/// The shim's constants of the wire format, from the table the core
/// includes (the `src` folder above makes cargo watch it).
fn write_wire_format(src: &Path, out_dir: &Path) {
    let table = src.join(wire_format::TABLE);
    let def = fs::read_to_string(&table)
        .unwrap_or_else(|e| fail(&format!("quorel: cannot read {}: {}", table.display(), e)));
    let rust =
        wire_format::rust_constants(&def).unwrap_or_else(|e| fail(&format!("quorel: {}", e)));
    let out = out_dir.join("wire_format.rs");
    // Left alone when current, so that the shim is not rebuilt for nothing.
    if fs::read_to_string(&out).map_or(true, |old| old != rust) {
        if let Err(e) = fs::write(&out, rust) {
            fail(&format!("quorel: cannot write {}: {}", out.display(), e));
        }
    }
}

/// The environment variables read, so that cargo reruns the script when
/// any of them changes.
#[derive(Default)]
struct Env {
    consulted: Vec<String>,
}

impl Env {
    fn get(&mut self, name: &str) -> Option<String> {
        if !self.consulted.iter().any(|n| n == name) {
            self.consulted.push(name.to_string());
        }
        env::var(name).ok()
    }
}

fn find_compiler(env: &mut Env, host: &str) -> Compiler {
    if let Some(compiler) = toolchain::named_compiler(&mut |name| env.get(name), host) {
        if let Err(e) = probe(&compiler) {
            fail(&toolchain::broken_compiler_message(&compiler, &e));
        }
        return compiler;
    }
    let candidates = toolchain::default_compilers(host);
    for compiler in &candidates {
        if probe(compiler).is_ok() {
            return compiler.clone();
        }
    }
    fail(&toolchain::no_compiler_message(&candidates, host));
}

/// Runs the compiler's version or help query, which every supported one answers.
fn probe(compiler: &Compiler) -> Result<(), String> {
    let query = match compiler.family {
        Family::Gnu => "--version",
        Family::Msvc => "/?",
    };
    let status = command(compiler)
        .arg(query)
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .map_err(|e| e.to_string())?;
    if status.success() {
        Ok(())
    } else {
        Err(format!("`{}` failed ({})", query, status))
    }
}

fn command(compiler: &Compiler) -> Command {
    let mut cmd = Command::new(&compiler.program);
    cmd.args(&compiler.args);
    cmd
}

fn fail(message: &str) -> ! {
    eprintln!("{}", message);
    println!("cargo:warning={}", message);
    std::process::exit(1);
}

struct Job {
    name: String,
    library: String,
    /// Bytes of source, to start the biggest units first.
    cost: u64,
    args: Vec<String>,
    object: PathBuf,
    depfile: PathBuf,
    log: PathBuf,
    /// The command the object was built with.
    stamp: PathBuf,
}

impl Job {
    fn command_line(&self, compiler: &Compiler) -> String {
        let mut line = compiler.describe();
        for arg in &self.args {
            line.push(' ');
            line.push_str(arg);
        }
        line
    }

    /// Built by this very command, and newer than every file its dependency
    /// file names (the unit, its sources and the headers they include).
    fn up_to_date(&self, compiler: &Compiler) -> bool {
        let same =
            fs::read_to_string(&self.stamp).map_or(false, |s| s == self.command_line(compiler));
        if !same || compiler.family == Family::Msvc {
            return false;
        }
        let built = match modified(&self.object) {
            Some(t) => t,
            None => return false,
        };
        let inputs = match fs::read_to_string(&self.depfile) {
            Ok(text) => parse_depfile(&text),
            Err(_) => return false,
        };
        !inputs.is_empty()
            && inputs
                .iter()
                .all(|p| modified(Path::new(p)).map_or(false, |t| t <= built))
    }

    fn start(&self, compiler: &Compiler) -> Result<Child, String> {
        // A failed or interrupted compile must not leave an object that
        // looks current.
        let _ = fs::remove_file(&self.stamp);
        let _ = fs::remove_file(&self.depfile);
        let log = File::create(&self.log).map_err(|e| format!("{}: {}", self.log.display(), e))?;
        let log_err = log
            .try_clone()
            .map_err(|e| format!("{}: {}", self.log.display(), e))?;
        command(compiler)
            .args(&self.args)
            .stdin(Stdio::null())
            .stdout(log)
            .stderr(log_err)
            .spawn()
            .map_err(|e| format!("cannot run `{}`: {}", compiler.describe(), e))
    }
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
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

/// Compiles the units, biggest first, running at most `NUM_JOBS` compilers
/// and, beyond the first, only as many as cargo's jobserver hands out
/// tokens for (polled while the others run, so that a compile that ends
/// first frees our own token at once). Stops at the first unit that fails
/// and shows its first errors.
fn compile_all(compiler: &Compiler, mut jobs: Vec<&Job>) {
    if jobs.is_empty() {
        return;
    }
    jobs.sort_by_key(|job| std::cmp::Reverse(job.cost));
    let mut limit = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(1)
        .max(1);
    let mut jobserver = env::var("CARGO_MAKEFLAGS")
        .ok()
        .and_then(|flags| Jobserver::from_makeflags(&flags));
    let mut pending = jobs.into_iter().peekable();
    // (job, process, the token it holds: `None` for the implicit one)
    let mut running: Vec<(&Job, Child, Option<u8>)> = Vec::new();
    let mut implicit_free = true;
    let mut failure: Option<String> = None;
    loop {
        while failure.is_none() && running.len() < limit && pending.peek().is_some() {
            let token = if implicit_free {
                None
            } else if let Some(js) = jobserver.as_mut() {
                match js.try_acquire() {
                    Ok(Some(token)) => Some(token),
                    // None free yet: look again while ours run.
                    Ok(None) => break,
                    // A broken jobserver: go on with the implicit token only.
                    Err(()) => {
                        limit = 1;
                        break;
                    }
                }
            } else {
                None // no jobserver: NUM_JOBS alone limits us
            };
            let job = pending.next().expect("peeked");
            match job.start(compiler) {
                Ok(child) => {
                    if token.is_none() {
                        implicit_free = false;
                    }
                    running.push((job, child, token));
                }
                Err(e) => {
                    release(&mut jobserver, token, &mut implicit_free);
                    failure = Some(format!("quorel: {}", e));
                }
            }
        }
        if running.is_empty() {
            break;
        }
        let finished = running
            .iter_mut()
            .position(|(_, child, _)| !matches!(child.try_wait(), Ok(None)));
        let at = match finished {
            Some(at) => at,
            None => {
                thread::sleep(Duration::from_millis(5));
                continue;
            }
        };
        let (job, mut child, token) = running.remove(at);
        let status = child.wait();
        release(&mut jobserver, token, &mut implicit_free);
        match status {
            Ok(status) if status.success() => {
                let _ = fs::write(&job.stamp, job.command_line(compiler));
            }
            _ if failure.is_some() => {}
            status => {
                failure = Some(failure_report(compiler, job, status.ok()));
                // No point finishing the others: the build has failed.
                for (_, child, _) in running.iter_mut() {
                    let _ = child.kill();
                }
            }
        }
    }
    if let Some(report) = failure {
        fail(&report);
    }
}

fn release(jobserver: &mut Option<Jobserver>, token: Option<u8>, implicit_free: &mut bool) {
    match (token, jobserver.as_mut()) {
        (Some(token), Some(js)) => js.release(token),
        (Some(_), None) => {}
        (None, _) => *implicit_free = true,
    }
}

/// The failing unit's first diagnostics, its command, and where the rest is.
fn failure_report(
    compiler: &Compiler,
    job: &Job,
    status: Option<std::process::ExitStatus>,
) -> String {
    let log = fs::read_to_string(&job.log).unwrap_or_default();
    let lines: Vec<&str> = log.lines().collect();
    let shown = lines.len().min(SHOWN_ERROR_LINES);
    let stderr = io::stderr();
    let mut err = stderr.lock();
    let _ = writeln!(err, "{}", job.command_line(compiler));
    for line in &lines[..shown] {
        let _ = writeln!(err, "{}", line);
    }
    if lines.len() > shown {
        let _ = writeln!(
            err,
            "... {} more lines in {}",
            lines.len() - shown,
            job.log.display()
        );
    }
    format!(
        "quorel: the C++ unit src/units/{}.cpp failed to compile with `{}` ({})",
        job.name,
        compiler.describe(),
        status.map_or_else(|| "did not finish".to_string(), |s| s.to_string())
    )
}

fn make_archive(ar: &str, family: Family, archive: &Path, objects: &[String]) {
    // `ar` adds to an existing archive; members of removed units must go.
    let _ = fs::remove_file(archive);
    let mut words = ar.split_whitespace();
    let program = words.next().unwrap_or("ar");
    let output = Command::new(program)
        .args(words)
        .args(toolchain::archive_words(
            family,
            &archive.to_string_lossy(),
            objects,
        ))
        .output();
    match output {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(&format!(
            "quorel: `{}` failed to archive {} ({}):\n{}",
            ar,
            archive.display(),
            output.status,
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(e) => fail(&format!("quorel: cannot run `{}`: {}", ar, e)),
    }
}

/// Links the C++ standard library, statically when the toolchain has an
/// archive of it, so the macro loads into the compiler without depending on
/// a shared library the compiler's process may not find. Returns what a
/// binary must name after the core's archives to link the same runtime.
fn link_cxx_runtime(compiler: &Compiler, out_dir: &Path) -> Option<String> {
    if compiler.family == Family::Msvc {
        return None; // the C++ runtime comes with the C runtime
    }
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    if target_os == "macos" || target_os == "ios" || target_os == "freebsd" {
        println!("cargo:rustc-link-lib=dylib=c++");
        return Some("-lc++".to_string());
    }
    if let Some(archive) = static_libstdcxx(compiler) {
        // A private name keeps the shared libstdc++ in the same directory
        // from being picked instead.
        let copy = out_dir.join("libquorel_stdcxx.a");
        let current =
            modified(&copy).map_or(false, |t| modified(&archive).map_or(false, |a| a <= t));
        if current || fs::copy(&archive, &copy).is_ok() {
            println!("cargo:rustc-link-lib=static=quorel_stdcxx");
            return Some(copy.to_string_lossy().into_owned());
        }
    }
    println!("cargo:rustc-link-lib=dylib=stdc++");
    Some("-lstdc++".to_string())
}

fn static_libstdcxx(compiler: &Compiler) -> Option<PathBuf> {
    let output = command(compiler)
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
