//! `#[identity]`: hands the item back untouched. The floor of what an
//! attribute macro can cost; the call is timed like the others (see
//! bench/README.md: QUOREL_TIMING_FILE).

#[path = "../../../../shim/timing_record.rs"]
mod timing_record;

use proc_macro::TokenStream;
use std::time::Instant;
use timing_record::record;

#[proc_macro_attribute]
pub fn identity(_args: TokenStream, input: TokenStream) -> TokenStream {
    let start = Instant::now();
    let output = input;
    let micros = start.elapsed().as_secs_f64() * 1e6;
    record(&format!("identity total_us={:.3}", micros));
    output
}
