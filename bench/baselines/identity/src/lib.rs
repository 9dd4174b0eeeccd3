//! `#[identity]`: hands the item back untouched. The floor of what an
//! attribute macro can cost; the call is timed like the others (see
//! bench/README.md: QUOREL_TIMING_FILE).

use proc_macro::TokenStream;
use std::io::Write;
use std::time::Instant;

#[proc_macro_attribute]
pub fn identity(_args: TokenStream, input: TokenStream) -> TokenStream {
    let start = Instant::now();
    let output = input;
    let micros = start.elapsed().as_secs_f64() * 1e6;
    record(&format!("identity total_us={:.3}", micros));
    output
}

fn record(line: &str) {
    match std::env::var_os("QUOREL_TIMING_FILE") {
        Some(path) => {
            let file = std::fs::OpenOptions::new().create(true).append(true).open(path);
            if let Ok(mut file) = file {
                let _ = writeln!(file, "{}", line);
            }
        }
        None => eprintln!("{}", line),
    }
}
