//! How build.rs picks its compiler and flags from the environment, driven
//! with made-up environments, and the MSVC command lines checked against
//! clang-cl where it is installed.

#[path = "../core_build/toolchain.rs"]
mod toolchain;

use std::collections::HashMap;
use std::path::PathBuf;
use std::process::Command;

use toolchain::{Family, Optimise};

const HOST: &str = "x86_64-unknown-linux-gnu";

fn lookup(vars: &[(&str, &str)]) -> impl FnMut(&str) -> Option<String> {
    let map: HashMap<String, String> = vars
        .iter()
        .map(|(k, v)| (k.to_string(), v.to_string()))
        .collect();
    move |name| map.get(name).cloned()
}

/// An environment, and the program, arguments and variable expected of it.
type CompilerCase<'a> = (
    &'a [(&'a str, &'a str)],
    Option<(&'a str, &'a [&'a str], &'a str)>,
);

#[test]
fn the_most_specific_host_variable_names_the_compiler() {
    let cases: &[CompilerCase] = &[
        (&[], None),
        (&[("CXX", "clang++")], Some(("clang++", &[], "CXX"))),
        (
            &[("CXX", "clang++"), ("HOST_CXX", "g++-12")],
            Some(("g++-12", &[], "HOST_CXX")),
        ),
        (
            &[
                ("HOST_CXX", "g++-12"),
                ("CXX_x86_64_unknown_linux_gnu", "ccache g++"),
            ],
            Some(("ccache", &["g++"], "CXX_x86_64_unknown_linux_gnu")),
        ),
        (
            &[
                ("CXX_x86_64_unknown_linux_gnu", "ccache g++"),
                ("CXX_x86_64-unknown-linux-gnu", "clang++-14"),
            ],
            Some(("clang++-14", &[], "CXX_x86_64-unknown-linux-gnu")),
        ),
        // An empty setting counts as unset.
        (
            &[("HOST_CXX", " "), ("CXX", "c++")],
            Some(("c++", &[], "CXX")),
        ),
        // Target settings are for the cross target, never for the host.
        (
            &[
                ("TARGET_CXX", "i686-linux-gnu-g++"),
                ("CXX_i686-unknown-linux-gnu", "i686-linux-gnu-g++"),
            ],
            None,
        ),
    ];
    for (vars, expected) in cases {
        let found = toolchain::named_compiler(&mut lookup(vars), HOST);
        let found = found.as_ref().map(|c| {
            (
                c.program.as_str(),
                c.args.iter().map(String::as_str).collect::<Vec<_>>(),
                c.from.as_deref().unwrap_or(""),
            )
        });
        let expected = expected.map(|(p, a, f)| (p, a.to_vec(), f));
        assert_eq!(found, expected, "environment {:?}", vars);
    }
}

#[test]
fn host_flags_add_up_and_target_flags_never_reach_the_host_build() {
    let mut env = lookup(&[
        ("CXXFLAGS", "-DGENERAL"),
        ("HOST_CXXFLAGS", "-DHOST -g"),
        ("CXXFLAGS_x86_64_unknown_linux_gnu", "-DHOST_UNDERSCORES"),
        ("CXXFLAGS_x86_64-unknown-linux-gnu", "-DHOST_TRIPLE"),
        ("TARGET_CXXFLAGS", "-m32"),
        ("CXXFLAGS_i686-unknown-linux-gnu", "-m32"),
        ("CXXFLAGS_i686_unknown_linux_gnu", "-m32"),
    ]);
    assert_eq!(
        toolchain::user_flags(&mut env, HOST),
        [
            "-DGENERAL",
            "-DHOST",
            "-g",
            "-DHOST_UNDERSCORES",
            "-DHOST_TRIPLE"
        ]
    );
}

#[test]
fn the_family_follows_the_compiler_name() {
    for (program, family) in &[
        ("g++", Family::Gnu),
        ("/usr/bin/clang++-14", Family::Gnu),
        ("x86_64-w64-mingw32-g++", Family::Gnu),
        ("cl", Family::Msvc),
        ("CL.EXE", Family::Msvc),
        (r"C:\VS\bin\cl.exe", Family::Msvc),
        ("clang-cl-14", Family::Msvc),
    ] {
        assert_eq!(toolchain::family_of(program), *family, "{}", program);
    }
    // A wrapper is not the compiler: the last word is.
    let wrapped = toolchain::named_compiler(&mut lookup(&[("CXX", "sccache cl")]), HOST).unwrap();
    assert_eq!(wrapped.family, Family::Msvc);
    let ar = toolchain::archiver(&mut lookup(&[]), &wrapped, HOST);
    assert_eq!(ar, "lib.exe");
}

/// clang-cl takes MSVC's command line: the flags build.rs gives a unit must
/// compile a C++17 file into an object that llvm-lib archives. Without the
/// Windows SDK the standard headers are missing, so the probe uses none.
#[test]
fn msvc_command_lines_work_with_clang_cl() {
    let clang_cl = match ["clang-cl", "clang-cl-14"]
        .iter()
        .find(|name| Command::new(name).arg("/?").output().is_ok())
    {
        Some(name) => *name,
        None => {
            eprintln!("clang-cl not installed: MSVC command lines not checked");
            return;
        }
    };
    let dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("msvc_flags");
    std::fs::create_dir_all(&dir).unwrap();
    let source = dir.join("probe.cpp");
    std::fs::write(
        &source,
        "static_assert(__cplusplus == 201703L, \"C++17\");\n\
         static_assert(QUOREL_TIMING == 1, \"defines\");\n\
         extern \"C\" int quorel_probe() { return 0; }\n",
    )
    .unwrap();
    // Relative names: clang-cl on Linux reads `/work/...` as an option.
    let object = toolchain::object_name(Family::Msvc, "probe");
    let _ = std::fs::remove_file(dir.join(&object));
    for optimise in &[Optimise::Hot, Optimise::Cold] {
        let mut flags = toolchain::unit_flags(
            Family::Msvc,
            *optimise,
            ".",
            &[("QUOREL_TIMING", "1")],
            "x86_64-pc-windows-msvc",
        );
        flags.extend(toolchain::compile_words(
            Family::Msvc,
            "probe.cpp",
            &object,
            "",
        ));
        let output = Command::new(clang_cl)
            .current_dir(&dir)
            .args(&flags)
            // Any flag clang-cl ignores would be one MSVC reads differently.
            .arg("-Werror=unused-command-line-argument")
            .arg("-Werror=unknown-argument")
            .output()
            .unwrap();
        assert!(
            output.status.success(),
            "{} {:?}:\n{}",
            clang_cl,
            flags,
            String::from_utf8_lossy(&output.stderr)
        );
        assert!(dir.join(&object).is_file());
    }
    if Command::new("llvm-lib").arg("/?").output().is_ok() {
        let archive = toolchain::archive_name(Family::Msvc, "quorel_core");
        let status = Command::new("llvm-lib")
            .current_dir(&dir)
            .args(toolchain::archive_words(Family::Msvc, &archive, &[object]))
            .status()
            .unwrap();
        assert!(status.success() && dir.join(&archive).is_file());
    }
}

#[test]
fn a_missing_compiler_is_reported_with_how_to_install_one() {
    let tried = toolchain::default_compilers(HOST);
    let named = toolchain::named_compiler(&mut lookup(&[("CXX", "/nonexistent/c++")]), HOST)
        .expect("CXX names a compiler");
    for message in [
        toolchain::no_compiler_message(&tried, HOST),
        toolchain::broken_compiler_message(&named, "No such file or directory"),
    ] {
        for hint in [
            "Debian/Ubuntu: `apt install g++`",
            "Fedora: `dnf install gcc-c++`",
            "Alpine: `apk add g++`",
            "macOS: `xcode-select --install`",
        ] {
            assert!(message.contains(hint), "{} lacks {}", message, hint);
        }
    }
    assert!(toolchain::no_compiler_message(&tried, HOST).contains("none of c++, g++, clang++ runs"));
}
