//! `#[syn_parse]`: parses the item with syn 1 (`full`) and prints it back
//! with quote, the least that any macro on that stack does, timed like the
//! other baselines (see bench/README.md: QUOREL_TIMING_FILE). The same macro
//! as bench/syn_baseline, whose clean build is measured untimed.

#[path = "../../../../shim/timing_record.rs"]
mod timing_record;

use proc_macro::TokenStream;
use std::time::Instant;
use timing_record::record;

#[proc_macro_attribute]
pub fn syn_parse(_args: TokenStream, input: TokenStream) -> TokenStream {
    let start = Instant::now();
    let output = match syn::parse::<syn::Item>(input) {
        Ok(item) => quote::quote!(#item).into(),
        Err(error) => error.to_compile_error().into(),
    };
    let micros = start.elapsed().as_secs_f64() * 1e6;
    record(&format!("syn_parse total_us={:.3}", micros));
    output
}
