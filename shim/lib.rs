//! `#[quorel]` and `#[quorel(?Send)]`: async fns in traits that work as `dyn Trait`.
//!
//! The work happens in the C++ core (built by build.rs). This shim only moves
//! tokens across: it flattens both token streams into one buffer, keeping
//! every span in a table and every input tree in a list, and rebuilds the
//! core's answer with exactly the spans the core chose. Trees the core left
//! untouched come back as the compiler's own tokens.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_int;
use std::str::FromStr;

extern "C" {
    fn quorel_expand(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize)
        -> c_int;
    fn quorel_free(buffer: *mut u8, len: usize);
}

const MAGIC: u32 = 0x314C_5251;
const CALL_SITE: u32 = 0xFFFF_FFFF;
const MIXED_SITE: u32 = 0xFFFF_FFFE;

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_REUSE: u8 = 4;

/// Rewrites the async fns of a trait or of a trait impl.
#[proc_macro_attribute]
pub fn quorel(args: TokenStream, input: TokenStream) -> TokenStream {
    let mut encoder = Encoder::new();
    encoder.stream(args);
    encoder.stream(input);
    let (buffer, spans, trees) = encoder.finish();
    let output = Output::expand(&buffer);
    let bytes = output.bytes();
    match bytes.first() {
        Some(0) => Decoder {
            bytes,
            pos: 1,
            spans: &spans,
            trees: &trees,
        }
        .stream(),
        Some(1) => {
            let mut decoder = Decoder {
                bytes,
                pos: 1,
                spans: &spans,
                trees: &trees,
            };
            let message = decoder.text();
            internal_error(message)
        }
        _ => internal_error("unknown status"),
    }
}

fn internal_error(message: &str) -> ! {
    panic!("quorel: internal error: {}", message)
}

/// Writes the input buffer: tags and lengths as in src/hosts/compiler/wire.h.
struct Encoder {
    buffer: Vec<u8>,
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

impl Encoder {
    fn new() -> Self {
        let mut buffer = Vec::with_capacity(4096);
        buffer.extend_from_slice(&MAGIC.to_le_bytes());
        // The span count, known at the end.
        buffer.extend_from_slice(&0u32.to_le_bytes());
        Encoder {
            buffer,
            spans: Vec::new(),
            trees: Vec::new(),
        }
    }

    fn finish(mut self) -> (Vec<u8>, Vec<Span>, Vec<TokenTree>) {
        let count = (self.spans.len() as u32).to_le_bytes();
        self.buffer[4..8].copy_from_slice(&count);
        (self.buffer, self.spans, self.trees)
    }

    fn u8(&mut self, value: u8) {
        self.buffer.push(value);
    }

    fn u32(&mut self, value: usize) {
        self.buffer.extend_from_slice(&(value as u32).to_le_bytes());
    }

    fn text(&mut self, text: &str) {
        self.u32(text.len());
        self.buffer.extend_from_slice(text.as_bytes());
    }

    fn span(&mut self, span: Span) {
        self.u32(self.spans.len());
        self.spans.push(span);
    }

    /// Writes `stream` depth first; every tree is kept, in writing order, so
    /// that its number on the wire is its index in `trees`.
    fn stream(&mut self, stream: TokenStream) {
        let top: Vec<TokenTree> = stream.into_iter().collect();
        self.u32(top.len());
        let mut stack = vec![top.into_iter()];
        while let Some(level) = stack.last_mut() {
            let tree = match level.next() {
                Some(tree) => tree,
                None => {
                    stack.pop();
                    continue;
                }
            };
            let mut inner = None;
            match &tree {
                TokenTree::Ident(ident) => {
                    let text = ident.to_string();
                    self.u8(TAG_IDENT);
                    self.span(ident.span());
                    match text.strip_prefix("r#") {
                        Some(name) => {
                            self.u8(1);
                            self.text(name);
                        }
                        None => {
                            self.u8(0);
                            self.text(&text);
                        }
                    }
                }
                TokenTree::Punct(punct) => {
                    self.u8(TAG_PUNCT);
                    self.span(punct.span());
                    self.u8(punct.as_char() as u8);
                    self.u8((punct.spacing() == Spacing::Joint) as u8);
                }
                TokenTree::Literal(literal) => {
                    self.u8(TAG_LITERAL);
                    self.span(literal.span());
                    self.text(&literal.to_string());
                }
                TokenTree::Group(group) => {
                    self.u8(TAG_GROUP);
                    self.u8(match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    });
                    self.span(group.span_open());
                    self.span(group.span_close());
                    self.span(group.span());
                    let trees: Vec<TokenTree> = group.stream().into_iter().collect();
                    self.u32(trees.len());
                    inner = Some(trees.into_iter());
                }
            }
            self.trees.push(tree);
            if let Some(inner) = inner {
                stack.push(inner);
            }
        }
    }
}

/// The core's output buffer, released by the core.
struct Output {
    ptr: *mut u8,
    len: usize,
}

impl Output {
    fn expand(input: &[u8]) -> Output {
        let mut output = Output {
            ptr: std::ptr::null_mut(),
            len: 0,
        };
        // SAFETY: the core reads `input` only during the call and hands back
        // a buffer of `len` bytes that stays valid until quorel_free.
        let status = unsafe {
            quorel_expand(
                input.as_ptr(),
                input.len(),
                &mut output.ptr,
                &mut output.len,
            )
        };
        if status < 0 || output.ptr.is_null() || output.len == 0 {
            internal_error("the core produced no output (out of memory)");
        }
        output
    }

    fn bytes(&self) -> &[u8] {
        // SAFETY: see `expand`; non-null and `len` bytes long.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        if !self.ptr.is_null() {
            // SAFETY: the pointer came from quorel_expand and is freed once.
            unsafe { quorel_free(self.ptr, self.len) }
        }
    }
}

/// Reads the core's tokens and rebuilds them as compiler tokens.
struct Decoder<'a> {
    bytes: &'a [u8],
    pos: usize,
    spans: &'a [Span],
    trees: &'a [TokenTree],
}

/// A group being rebuilt: its delimiter and span, and the trees so far.
struct Level {
    trees: Vec<TokenTree>,
    remaining: usize,
    group: Option<(Delimiter, Span)>,
}

impl<'a> Decoder<'a> {
    fn malformed() -> ! {
        internal_error("malformed output buffer")
    }

    fn u8(&mut self) -> u8 {
        match self.bytes.get(self.pos) {
            Some(&byte) => {
                self.pos += 1;
                byte
            }
            None => Self::malformed(),
        }
    }

    fn u32(&mut self) -> u32 {
        match self.bytes.get(self.pos..self.pos + 4) {
            Some(b) => {
                self.pos += 4;
                u32::from_le_bytes([b[0], b[1], b[2], b[3]])
            }
            None => Self::malformed(),
        }
    }

    fn text(&mut self) -> &'a str {
        let len = self.u32() as usize;
        let bytes = match self.bytes.get(self.pos..self.pos + len) {
            Some(bytes) => bytes,
            None => Self::malformed(),
        };
        self.pos += len;
        match std::str::from_utf8(bytes) {
            Ok(text) => text,
            Err(_) => Self::malformed(),
        }
    }

    fn resolve(&self, index: u32) -> Span {
        match index {
            CALL_SITE => Span::call_site(),
            MIXED_SITE => Span::mixed_site(),
            i => match self.spans.get(i as usize) {
                Some(span) => *span,
                None => Self::malformed(),
            },
        }
    }

    fn span(&mut self) -> Span {
        let location = self.u32();
        let hygiene = self.u32();
        if location == hygiene || (location == CALL_SITE && hygiene == MIXED_SITE) {
            self.resolve(hygiene)
        } else {
            self.resolve(hygiene).located_at(self.resolve(location))
        }
    }

    fn stream(mut self) -> TokenStream {
        let count = self.u32() as usize;
        let mut stack = vec![Level {
            trees: Vec::with_capacity(count.min(self.bytes.len())),
            remaining: count,
            group: None,
        }];
        loop {
            let top = stack.last_mut().expect("a level is open");
            if top.remaining == 0 {
                let done = stack.pop().expect("a level is open");
                let stream: TokenStream = done.trees.into_iter().collect();
                match (done.group, stack.last_mut()) {
                    (Some((delimiter, span)), Some(parent)) => {
                        let mut group = Group::new(delimiter, stream);
                        group.set_span(span);
                        parent.trees.push(TokenTree::Group(group));
                        continue;
                    }
                    _ => {
                        if self.pos != self.bytes.len() {
                            Self::malformed();
                        }
                        return stream;
                    }
                }
            }
            top.remaining -= 1;
            let tree = match self.u8() {
                TAG_IDENT => {
                    let span = self.span();
                    let raw = self.u8() != 0;
                    let text = self.text();
                    TokenTree::Ident(if raw {
                        Ident::new_raw(text, span)
                    } else {
                        Ident::new(text, span)
                    })
                }
                TAG_PUNCT => {
                    let span = self.span();
                    let ch = self.u8() as char;
                    let spacing = if self.u8() != 0 {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let mut punct = Punct::new(ch, spacing);
                    punct.set_span(span);
                    TokenTree::Punct(punct)
                }
                TAG_LITERAL => {
                    let span = self.span();
                    let text = self.text();
                    let mut literal = match Literal::from_str(text) {
                        Ok(literal) => literal,
                        Err(_) => internal_error(&format!("not a literal: {}", text)),
                    };
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                }
                TAG_GROUP => {
                    let delimiter = match self.u8() {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        3 => Delimiter::None,
                        _ => Self::malformed(),
                    };
                    let span = self.span();
                    let count = self.u32() as usize;
                    stack.push(Level {
                        trees: Vec::with_capacity(count.min(self.bytes.len())),
                        remaining: count,
                        group: Some((delimiter, span)),
                    });
                    continue;
                }
                TAG_REUSE => match self.trees.get(self.u32() as usize) {
                    Some(tree) => tree.clone(),
                    None => Self::malformed(),
                },
                _ => Self::malformed(),
            };
            stack.last_mut().expect("a level is open").trees.push(tree);
        }
    }
}
