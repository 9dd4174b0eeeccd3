//! Which C++ compiler, archiver and flags build.rs uses, read from the
//! environment the way the `cc` crate reads it for a build on the host.
//!
//! A proc macro runs inside the compiler, so the core is always built for
//! the host, even when cargo cross-compiles: only host and unprefixed
//! variables count. `TARGET_CXXFLAGS`, `CXXFLAGS_<target>` and the like
//! describe the cross target and are never read.
//!
//! Kept free of build-script I/O so that tests can include this file and
//! drive it with a made-up environment.

#![allow(dead_code)] // each includer uses a different part

/// The two command-line dialects of the compilers we know.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Family {
    /// g++, clang++ and everything that takes their flags.
    Gnu,
    /// MSVC's `cl` and `clang-cl` (not tested on this project's machines).
    Msvc,
}

/// How much the optimiser works on a translation unit.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Optimise {
    /// Code an expansion spends its time in.
    Hot,
    /// Code that runs a few times per item.
    Cold,
}

impl Optimise {
    pub fn parse(word: &str) -> Option<Optimise> {
        match word {
            "hot" => Some(Optimise::Hot),
            "cold" => Some(Optimise::Cold),
            _ => None,
        }
    }
}

/// A compiler command: the program, the words that came with it in `CXX`
/// (`ccache g++` gives `ccache` and `g++`), and where it was found.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Compiler {
    pub program: String,
    pub args: Vec<String>,
    pub family: Family,
    /// The variable that named it, or `None` for a default name.
    pub from: Option<String>,
}

impl Compiler {
    pub fn describe(&self) -> String {
        let mut text = self.program.clone();
        for arg in &self.args {
            text.push(' ');
            text.push_str(arg);
        }
        text
    }
}

/// The names under which a setting `base` (`CXX`, `CXXFLAGS`, `AR`) is looked
/// up for a host build, most specific first: `CXX_<host>`, `CXX_<host>` with
/// `_` for `-`, `HOST_CXX`, `CXX`.
pub fn host_variables(base: &str, host: &str) -> Vec<String> {
    vec![
        format!("{}_{}", base, host),
        format!("{}_{}", base, host.replace('-', "_")),
        format!("HOST_{}", base),
        base.to_string(),
    ]
}

/// The most specific non-empty value of `base`, with the variable it came from.
pub fn host_setting(
    get: &mut dyn FnMut(&str) -> Option<String>,
    base: &str,
    host: &str,
) -> Option<(String, String)> {
    for name in host_variables(base, host) {
        if let Some(value) = get(&name) {
            if !value.trim().is_empty() {
                return Some((name, value));
            }
        }
    }
    None
}

/// The compiler `CXX` and its host spellings name, split into words.
/// `None` when none is set: the caller tries `default_compilers`.
pub fn named_compiler(get: &mut dyn FnMut(&str) -> Option<String>, host: &str) -> Option<Compiler> {
    let (from, value) = host_setting(get, "CXX", host)?;
    let mut words = value.split_whitespace().map(str::to_string);
    let program = words.next()?;
    let args: Vec<String> = words.collect();
    let family = family_of(args.last().unwrap_or(&program));
    Some(Compiler {
        program,
        args,
        family,
        from: Some(from),
    })
}

/// What to try, in order, when no variable names a compiler.
pub fn default_compilers(host: &str) -> Vec<Compiler> {
    let names: &[&str] = if host.contains("-windows-msvc") {
        &["cl", "clang-cl"]
    } else {
        &["c++", "g++", "clang++"]
    };
    names
        .iter()
        .map(|name| Compiler {
            program: name.to_string(),
            args: Vec::new(),
            family: family_of(name),
            from: None,
        })
        .collect()
}

/// How to get a C++ compiler onto the common systems.
pub const INSTALL_HINT: &str = "install one (Debian/Ubuntu: `apt install g++`; \
     Fedora: `dnf install gcc-c++`; Alpine: `apk add g++`; \
     macOS: `xcode-select --install`)";

/// The error when no variable names a compiler and none of `tried` runs.
pub fn no_compiler_message(tried: &[Compiler], host: &str) -> String {
    let names: Vec<&str> = tried.iter().map(|c| c.program.as_str()).collect();
    format!(
        "quorel: no C++17 compiler found: none of {} runs; {} or name it in CXX \
         (or HOST_CXX, CXX_{})",
        names.join(", "),
        INSTALL_HINT,
        host
    )
}

/// The error when the compiler a variable names does not run.
pub fn broken_compiler_message(compiler: &Compiler, error: &str) -> String {
    format!(
        "quorel: the C++ compiler `{}` named by {} does not run: {}; fix the variable, \
         or unset it and {}",
        compiler.describe(),
        compiler.from.as_deref().unwrap_or("CXX"),
        error,
        INSTALL_HINT
    )
}

/// The dialect of a compiler, from its file name: `cl` and `clang-cl`
/// (with any version suffix or `.exe`) take MSVC flags, all else GNU ones.
pub fn family_of(program: &str) -> Family {
    // Either separator: a Windows path may be read on any host.
    let name = program
        .rsplit(['/', '\\'])
        .next()
        .unwrap_or(program)
        .to_lowercase();
    let name = name.strip_suffix(".exe").unwrap_or(&name);
    if name == "cl" || name.starts_with("clang-cl") {
        Family::Msvc
    } else {
        Family::Gnu
    }
}

/// The user's extra flags: every one of `CXXFLAGS`, `HOST_CXXFLAGS`,
/// `CXXFLAGS_<host>` (both spellings), general first, so that the more
/// specific ones come later on the command line and win.
pub fn user_flags(get: &mut dyn FnMut(&str) -> Option<String>, host: &str) -> Vec<String> {
    let mut flags = Vec::new();
    for name in host_variables("CXXFLAGS", host).iter().rev() {
        if let Some(value) = get(name) {
            flags.extend(value.split_whitespace().map(str::to_string));
        }
    }
    flags
}

/// The flags every unit is compiled with, before the user's: the language
/// level, the optimisation of its kind, the include folder and the defines.
pub fn unit_flags(
    family: Family,
    optimise: Optimise,
    include: &str,
    defines: &[(&str, &str)],
    host: &str,
) -> Vec<String> {
    let mut flags: Vec<String> = Vec::new();
    match family {
        Family::Gnu => {
            flags.push("-std=c++17".into());
            flags.push(
                match optimise {
                    // -O1 runs within 1 % of -O2 on this code and compiles
                    // in two thirds of the time; -Og saves a fifth more
                    // where speed matters less (bench/README.md).
                    Optimise::Hot => "-O1",
                    Optimise::Cold => "-Og",
                }
                .into(),
            );
            if !host.contains("-windows") {
                flags.push("-fPIC".into());
            }
            flags.push(format!("-I{}", include));
            for (name, value) in defines {
                flags.push(format!("-D{}={}", name, value));
            }
        }
        Family::Msvc => {
            flags.push("/nologo".into());
            flags.push("/std:c++17".into());
            flags.push("/permissive-".into());
            flags.push("/Zc:__cplusplus".into());
            flags.push("/EHsc".into());
            flags.push("/utf-8".into());
            // rustc links the dynamic C runtime unless crt-static is on.
            flags.push("/MD".into());
            flags.push(
                match optimise {
                    Optimise::Hot => "/O2",
                    Optimise::Cold => "/O1",
                }
                .into(),
            );
            flags.push(format!("/I{}", include));
            for (name, value) in defines {
                flags.push(format!("/D{}={}", name, value));
            }
        }
    }
    flags
}

/// The words that compile `source` into `object`, after the unit's and the
/// user's flags. GNU compilers also write a make-style dependency file.
pub fn compile_words(family: Family, source: &str, object: &str, depfile: &str) -> Vec<String> {
    match family {
        Family::Gnu => vec![
            "-MMD".into(),
            "-MF".into(),
            depfile.into(),
            "-c".into(),
            source.into(),
            "-o".into(),
            object.into(),
        ],
        Family::Msvc => vec!["/c".into(), source.into(), format!("/Fo{}", object)],
    }
}

/// The archiver: `AR` and its host spellings, else the family's own.
pub fn archiver(
    get: &mut dyn FnMut(&str) -> Option<String>,
    compiler: &Compiler,
    host: &str,
) -> String {
    if let Some((_, value)) = host_setting(get, "AR", host) {
        return value.trim().to_string();
    }
    let name = match compiler.family {
        Family::Gnu => "ar",
        Family::Msvc if family_is_clang_cl(compiler) => "llvm-lib",
        Family::Msvc => "lib.exe",
    };
    name.to_string()
}

fn family_is_clang_cl(compiler: &Compiler) -> bool {
    let last = compiler.args.last().unwrap_or(&compiler.program);
    last.to_lowercase().contains("clang-cl")
}

/// The words that make a fresh archive `archive` of `objects`.
pub fn archive_words(family: Family, archive: &str, objects: &[String]) -> Vec<String> {
    let mut words = match family {
        Family::Gnu => vec!["crs".to_string(), archive.to_string()],
        Family::Msvc => vec!["/nologo".to_string(), format!("/OUT:{}", archive)],
    };
    words.extend(objects.iter().cloned());
    words
}

/// Object and archive file names of the family.
pub fn object_name(family: Family, unit: &str) -> String {
    match family {
        Family::Gnu => format!("{}.o", unit),
        Family::Msvc => format!("{}.obj", unit),
    }
}

pub fn archive_name(family: Family, library: &str) -> String {
    match family {
        Family::Gnu => format!("lib{}.a", library),
        Family::Msvc => format!("{}.lib", library),
    }
}
