//! `quorel-expand` as cargo installs it: the C++ command line of cli/,
//! compiled by build.rs with the `cli` feature, behind a Rust `main`.

use std::ffi::{CString, OsString};
use std::os::raw::{c_char, c_int};

extern "C" {
    fn quorel_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

/// An argument as the bytes the system gave (on Windows, as UTF-8).
fn c_argument(arg: OsString) -> CString {
    #[cfg(unix)]
    let bytes = std::os::unix::ffi::OsStringExt::into_vec(arg);
    #[cfg(not(unix))]
    let bytes = arg.to_string_lossy().into_owned().into_bytes();
    // The system's arguments hold no NUL byte.
    CString::new(bytes).expect("argument with a NUL byte")
}

fn main() {
    let args: Vec<CString> = std::env::args_os().map(c_argument).collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr() as *mut c_char).collect();
    argv.push(std::ptr::null_mut());
    // SAFETY: argv is a null-terminated array of NUL-terminated strings
    // that outlive the call, as C's `main` receives them.
    let status = unsafe { quorel_expand_main(args.len() as c_int, argv.as_mut_ptr()) };
    std::process::exit(status);
}
