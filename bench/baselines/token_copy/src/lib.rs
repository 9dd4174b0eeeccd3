//! `#[token_copy]`: reads every token of the item and rebuilds it from its
//! parts (text, character, spacing, delimiter, span), as a macro that parses
//! its input and prints it back does at the least. The call is timed with
//! everything it does, the drops of the input included (see
//! bench/README.md: QUOREL_TIMING_FILE).
//!
//! `#[token_read]` only reads: every token is visited and its text taken, as
//! by `#[token_copy]`, and the input goes back untouched. What is left of
//! token_copy's time is the cost of building tokens.

#[path = "../../../../shim/timing_record.rs"]
mod timing_record;

use proc_macro::{Group, Ident, Literal, Punct, TokenStream, TokenTree};
use std::str::FromStr;
use std::time::Instant;
use timing_record::record;

#[proc_macro_attribute]
pub fn token_copy(_args: TokenStream, input: TokenStream) -> TokenStream {
    let start = Instant::now();
    let mut trees = 0usize;
    let output = copy(input, &mut trees);
    let micros = start.elapsed().as_secs_f64() * 1e6;
    record(&format!(
        "token_copy total_us={:.3} trees={}",
        micros, trees
    ));
    output
}

#[proc_macro_attribute]
pub fn token_read(_args: TokenStream, input: TokenStream) -> TokenStream {
    let start = Instant::now();
    let mut trees = 0usize;
    read(input.clone(), &mut trees);
    let micros = start.elapsed().as_secs_f64() * 1e6;
    record(&format!(
        "token_read total_us={:.3} trees={}",
        micros, trees
    ));
    input
}

fn read(stream: TokenStream, trees: &mut usize) {
    for tree in stream {
        *trees += 1;
        match tree {
            TokenTree::Ident(ident) => {
                std::hint::black_box((ident.to_string(), ident.span()));
            }
            TokenTree::Punct(punct) => {
                std::hint::black_box((punct.as_char(), punct.spacing(), punct.span()));
            }
            TokenTree::Literal(literal) => {
                std::hint::black_box((literal.to_string(), literal.span()));
            }
            TokenTree::Group(group) => {
                std::hint::black_box((group.delimiter(), group.span()));
                read(group.stream(), trees);
            }
        }
    }
}

fn copy(stream: TokenStream, trees: &mut usize) -> TokenStream {
    stream
        .into_iter()
        .map(|tree| {
            *trees += 1;
            match tree {
                TokenTree::Ident(ident) => {
                    let text = ident.to_string();
                    TokenTree::Ident(match text.strip_prefix("r#") {
                        Some(name) => Ident::new_raw(name, ident.span()),
                        None => Ident::new(&text, ident.span()),
                    })
                }
                TokenTree::Punct(punct) => {
                    let mut copy = Punct::new(punct.as_char(), punct.spacing());
                    copy.set_span(punct.span());
                    TokenTree::Punct(copy)
                }
                TokenTree::Literal(literal) => {
                    let mut copy = Literal::from_str(&literal.to_string()).expect("a literal");
                    copy.set_span(literal.span());
                    TokenTree::Literal(copy)
                }
                TokenTree::Group(group) => {
                    let mut copy = Group::new(group.delimiter(), copy(group.stream(), trees));
                    copy.set_span(group.span());
                    TokenTree::Group(copy)
                }
            }
        })
        .collect()
}
