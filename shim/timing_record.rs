//! Where a timed macro call's line goes: appended to the file that
//! QUOREL_TIMING_FILE names, or to standard error when it is unset. The
//! shim's timer and the benchmarks' baseline macros share it, so that every
//! macro's lines land in the same place.

use std::io::Write;

pub fn record(line: &str) {
    match std::env::var_os("QUOREL_TIMING_FILE") {
        Some(path) => {
            let file = std::fs::OpenOptions::new()
                .create(true)
                .append(true)
                .open(path);
            if let Ok(mut file) = file {
                let _ = writeln!(file, "{}", line);
            }
        }
        None => eprintln!("{}", line),
    }
}
