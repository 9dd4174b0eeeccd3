// The crate's documentation is the README, so that the two cannot differ
// and its examples run as doctests.
#![doc = include_str!("../README.md")]

// The work happens in the C++ core (built by build.rs). This shim only moves
// tokens across: it flattens both token streams into one buffer, keeping
// every input tree in a list (which doubles as the table of their spans),
// and rebuilds the core's answer with exactly the spans the core chose.
// Trees the core left untouched come back as the compiler's own tokens, and
// runs of generated call-site tokens as text the compiler lexes once.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_int;
use std::str::FromStr;

extern "C" {
    fn quorel_expand(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize)
        -> c_int;
    fn quorel_free(buffer: *mut u8, len: usize);
}

/// The wire format's numbers (`TAG_IDENT`, `STATUS_TOKENS`, `MAGIC`, ...),
/// written by build.rs from src/hosts/compiler/wire_format.def, the table the
/// core includes.
mod wire {
    include!(concat!(env!("OUT_DIR"), "/wire_format.rs"));
}
use wire::*;

/// What the user reads when memory ran out, in the core or in this shim: the
/// core answers only that it did, since reporting it must not allocate.
const OUT_OF_MEMORY_ERROR: &str =
    "::core::compile_error! { \"quorel ran out of memory expanding this item\" }";

/// Rewrites the `async fn`s of a trait or of a trait impl into `fn`s that
/// return `Pin<Box<dyn Future<Output = T> + Send + '_>>`.
///
/// Write `#[quorel]` on the trait and on each impl, or `#[quorel(?Send)]` on
/// all of them for futures that need not be `Send`. See the
/// [crate documentation](crate) for the expansion and the errors.
#[proc_macro_attribute]
pub fn quorel(args: TokenStream, input: TokenStream) -> TokenStream {
    let mut timer = timing::Timer::start();
    let mut encoder = match Encoder::new() {
        Ok(encoder) => encoder,
        Err(OutOfMemory) => return out_of_memory(),
    };
    if encoder.stream(args).is_err() || encoder.stream(input).is_err() {
        return out_of_memory();
    }
    let trees = encoder.finish();
    timer.lap(timing::Phase::Read);
    let output = Output::expand(encoder.bytes());
    timer.lap(timing::Phase::Core);
    let bytes = output.bytes();
    let result = match bytes[0] {
        STATUS_TOKENS => decode(bytes, &trees),
        STATUS_INTERNAL_ERROR => internal_error(text_at(bytes, 1)),
        STATUS_OUT_OF_MEMORY => out_of_memory(),
        _ => internal_error("unknown status"),
    };
    let tree_count = trees.len();
    // Dropping the input trees costs the compiler a call per group.
    drop(trees);
    drop(output);
    timer.lap(timing::Phase::Build);
    timer.report(tree_count);
    result
}

/// In a build of the crate made with QUOREL_TIMING set (the benchmarks do
/// so; build.rs reruns when it changes), each call reports how long it took
/// inside the compiler, one line per call appended to the file named by
/// QUOREL_TIMING_FILE (standard error when unset):
/// `quorel total_us=T read_us=R core_us=C build_us=B trees=N`, where read is
/// flattening the input, core the C++ expansion and build making the output
/// tokens (and dropping the input). In any other build the timer does
/// nothing. It is no cargo feature: a feature enabled anywhere in a graph
/// would make every expansion of every crate write a line.
mod timing_record;

mod timing {
    use std::time::Instant;

    /// Read when the crate is compiled, not when the macro runs.
    const ON: bool = option_env!("QUOREL_TIMING").is_some();

    #[derive(Clone, Copy)]
    pub enum Phase {
        Read = 0,
        Core = 1,
        Build = 2,
    }

    pub struct Timer(Option<Laps>);

    struct Laps {
        start: Instant,
        last: Instant,
        phases: [f64; 3],
    }

    impl Timer {
        #[inline(always)]
        pub fn start() -> Timer {
            if !ON {
                return Timer(None);
            }
            let now = Instant::now();
            Timer(Some(Laps {
                start: now,
                last: now,
                phases: [0.0; 3],
            }))
        }

        #[inline(always)]
        pub fn lap(&mut self, phase: Phase) {
            if let Some(laps) = &mut self.0 {
                let now = Instant::now();
                laps.phases[phase as usize] += micros(now - laps.last);
                laps.last = now;
            }
        }

        #[inline(always)]
        pub fn report(&self, trees: usize) {
            if let Some(laps) = &self.0 {
                laps.report(trees);
            }
        }
    }

    impl Laps {
        fn report(&self, trees: usize) {
            super::timing_record::record(&format!(
                "quorel total_us={:.3} read_us={:.3} core_us={:.3} build_us={:.3} trees={}",
                micros(self.last - self.start),
                self.phases[Phase::Read as usize],
                self.phases[Phase::Core as usize],
                self.phases[Phase::Build as usize],
                trees
            ));
        }
    }

    fn micros(d: std::time::Duration) -> f64 {
        d.as_secs_f64() * 1e6
    }
}

/// The compile error for running out of memory, at the call site.
fn out_of_memory() -> TokenStream {
    match TokenStream::from_str(OUT_OF_MEMORY_ERROR) {
        Ok(tokens) => tokens,
        Err(_) => internal_error("the out-of-memory error is no tokens"),
    }
}

fn internal_error(message: &str) -> ! {
    panic!("quorel: internal error: {}", message)
}

// The shim is built at opt-level 0 in every cargo profile, so each function
// call in the per-token loops below is a real call: they index slices
// (which compiles to an inline bounds check) instead of calling Vec methods,
// iterator adaptors or closures, and keep the current level in locals.

/// Writes the input buffer: tags and lengths as in src/hosts/compiler/wire.h.
///
/// The span table is implied by the tree list: tree number `i` owns the span
/// indices `3i` (its span; a group's whole span), `3i + 1` and `3i + 2` (a
/// group's open and close spans), so nothing is stored per span.
struct Encoder {
    /// Zero-filled; `len` bytes of it are written.
    buffer: Box<[u8]>,
    len: usize,
    trees: Vec<TokenTree>,
    /// Reused for the text of every identifier and literal.
    text: String,
}

const SPAN: u32 = 0;
const SPAN_OPEN: u32 = 1;
const SPAN_CLOSE: u32 = 2;

/// The longest fixed part of a tree on the wire (a group's header).
const MAX_FIXED: usize = 18;

/// A group whose trees are being written: where to resume its parent.
struct OpenInput {
    rest: proc_macro::token_stream::IntoIter,
    count_at: usize,
    count: u32,
}

fn put_u32(buffer: &mut [u8], at: usize, value: u32) {
    buffer[at] = value as u8;
    buffer[at + 1] = (value >> 8) as u8;
    buffer[at + 2] = (value >> 16) as u8;
    buffer[at + 3] = (value >> 24) as u8;
}

/// The shim's own allocation failed. The compiler aborts when an infallible
/// allocation fails, so every buffer that grows with the input grows
/// fallibly, and the macro answers with the core's compile error for it.
struct OutOfMemory;

/// `size` zero bytes.
fn zeroed(size: usize) -> Result<Box<[u8]>, OutOfMemory> {
    let mut bytes: Vec<u8> = Vec::new();
    bytes.try_reserve_exact(size).map_err(|_| OutOfMemory)?;
    // SAFETY: the capacity is at least `size`, and every byte is written
    // before the length covers it.
    unsafe {
        std::ptr::write_bytes(bytes.as_mut_ptr(), 0, size);
        bytes.set_len(size);
    }
    Ok(bytes.into_boxed_slice())
}

/// Room for one more element; false when there is none to be had. `len` is
/// the vector's length, which the caller has at hand.
///
/// The checks of the encoder run once per tree, and a proc macro is compiled
/// without optimisation in a debug build of the user's crate, where every
/// `?` and `Option` combinator is a call: so they are plain comparisons,
/// with the growing out of line.
#[inline(always)]
fn room_for_one<T>(vec: &mut Vec<T>, len: usize) -> bool {
    len < vec.capacity() || vec.try_reserve(1).is_ok()
}

impl Encoder {
    fn new() -> Result<Self, OutOfMemory> {
        let mut trees = Vec::new();
        trees.try_reserve_exact(1 << 12).map_err(|_| OutOfMemory)?;
        let mut encoder = Encoder {
            buffer: zeroed(1 << 16)?,
            len: 8,
            trees,
            text: String::with_capacity(64),
        };
        put_u32(&mut encoder.buffer, 0, MAGIC);
        Ok(encoder)
    }

    /// Makes room for `more` bytes after `len`; false when the buffer
    /// cannot grow so far.
    #[inline(always)]
    fn reserve(&mut self, more: usize) -> bool {
        self.buffer.len() - self.len >= more || self.grow(more)
    }

    #[cold]
    #[inline(never)]
    fn grow(&mut self, more: usize) -> bool {
        let needed = match self.len.checked_add(more) {
            Some(needed) => needed,
            None => return false,
        };
        let mut size = self.buffer.len() * 2;
        while size < needed {
            size = match size.checked_mul(2) {
                Some(size) => size,
                None => return false,
            };
        }
        let mut grown = match zeroed(size) {
            Ok(grown) => grown,
            Err(OutOfMemory) => return false,
        };
        grown[..self.len].copy_from_slice(&self.buffer[..self.len]);
        self.buffer = grown;
        true
    }

    /// Appends `self.text` behind its length.
    /// False when the buffer cannot grow to hold it.
    fn put_text(&mut self, skip: usize) -> bool {
        let n = self.text.len() - skip;
        if !self.reserve(4 + n) {
            return false;
        }
        let text = self.text.as_bytes();
        let at = self.len;
        put_u32(&mut self.buffer, at, n as u32);
        if n <= 16 {
            let mut i = 0;
            while i < n {
                self.buffer[at + 4 + i] = text[skip + i];
                i += 1;
            }
        } else {
            self.buffer[at + 4..at + 4 + n].copy_from_slice(&text[skip..]);
        }
        self.len = at + 4 + n;
        true
    }

    /// The trees, in wire order; the buffer stays for `bytes`.
    fn finish(&mut self) -> Vec<TokenTree> {
        let spans = self.trees.len() as u32 * 3;
        put_u32(&mut self.buffer, 4, spans);
        std::mem::take(&mut self.trees)
    }

    fn bytes(&self) -> &[u8] {
        &self.buffer[..self.len]
    }

    /// Writes `stream` depth first; every tree is kept, in writing order, so
    /// that its number on the wire is its index in `trees`. A stream's tree
    /// count is written when its last tree has been.
    fn stream(&mut self, stream: TokenStream) -> Result<(), OutOfMemory> {
        use std::fmt::Write;
        let mut stack: Vec<OpenInput> = Vec::new();
        let mut rest = stream.into_iter();
        if !self.reserve(4) {
            return Err(OutOfMemory);
        }
        let mut count_at = self.len;
        let mut count: u32 = 0;
        self.len += 4;
        loop {
            let tree = match rest.next() {
                Some(tree) => tree,
                None => {
                    put_u32(&mut self.buffer, count_at, count);
                    match stack.pop() {
                        Some(open) => {
                            rest = open.rest;
                            count_at = open.count_at;
                            count = open.count;
                            continue;
                        }
                        None => return Ok(()),
                    }
                }
            };
            count += 1;
            let trees = self.trees.len();
            let span = trees as u32 * 3;
            if !self.reserve(MAX_FIXED) {
                return Err(OutOfMemory);
            }
            let at = self.len;
            match &tree {
                TokenTree::Ident(ident) => {
                    self.text.clear();
                    let _ = write!(self.text, "{}", ident);
                    let raw = {
                        let t = self.text.as_bytes();
                        t.len() > 2 && t[0] == b'r' && t[1] == b'#'
                    };
                    self.buffer[at] = TAG_IDENT;
                    put_u32(&mut self.buffer, at + 1, span);
                    self.buffer[at + 5] = raw as u8;
                    self.len = at + 6;
                    if !self.put_text(if raw { 2 } else { 0 }) {
                        return Err(OutOfMemory);
                    }
                }
                TokenTree::Punct(punct) => {
                    self.buffer[at] = TAG_PUNCT;
                    put_u32(&mut self.buffer, at + 1, span);
                    self.buffer[at + 5] = punct.as_char() as u8;
                    self.buffer[at + 6] = match punct.spacing() {
                        Spacing::Joint => 1,
                        _ => 0,
                    };
                    self.len = at + 7;
                }
                TokenTree::Literal(literal) => {
                    self.text.clear();
                    let _ = write!(self.text, "{}", literal);
                    self.buffer[at] = TAG_LITERAL;
                    put_u32(&mut self.buffer, at + 1, span);
                    self.len = at + 5;
                    if !self.put_text(0) {
                        return Err(OutOfMemory);
                    }
                }
                TokenTree::Group(group) => {
                    self.buffer[at] = TAG_GROUP;
                    self.buffer[at + 1] = match group.delimiter() {
                        Delimiter::Parenthesis => DELIMITER_PARENTHESIS,
                        Delimiter::Brace => DELIMITER_BRACE,
                        Delimiter::Bracket => DELIMITER_BRACKET,
                        Delimiter::None => DELIMITER_NONE,
                    };
                    put_u32(&mut self.buffer, at + 2, span + SPAN_OPEN);
                    put_u32(&mut self.buffer, at + 6, span + SPAN_CLOSE);
                    put_u32(&mut self.buffer, at + 10, span + SPAN);
                    self.len = at + 18;
                    let inner = group.stream().into_iter();
                    let depth = stack.len();
                    if !room_for_one(&mut stack, depth) {
                        return Err(OutOfMemory);
                    }
                    stack.push(OpenInput {
                        rest: std::mem::replace(&mut rest, inner),
                        count_at,
                        count,
                    });
                    count_at = at + 14;
                    count = 0;
                }
            }
            if !room_for_one(&mut self.trees, trees) {
                return Err(OutOfMemory);
            }
            self.trees.push(tree);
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
        // Running out of memory comes back as a status of its own, with a
        // static buffer; no buffer at all would be a defect of the core.
        if status < 0 || output.ptr.is_null() || output.len == 0 {
            internal_error("the core handed back no output");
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

fn u32_at(bytes: &[u8], at: usize) -> u32 {
    bytes[at] as u32
        | (bytes[at + 1] as u32) << 8
        | (bytes[at + 2] as u32) << 16
        | (bytes[at + 3] as u32) << 24
}

/// The length-prefixed text at `at`.
fn text_at(bytes: &[u8], at: usize) -> &str {
    let len = u32_at(bytes, at) as usize;
    match std::str::from_utf8(&bytes[at + 4..at + 4 + len]) {
        Ok(text) => text,
        Err(_) => internal_error("malformed output buffer"),
    }
}

/// The compiler span for a span-table index of the wire.
fn resolve(trees: &[TokenTree], index: u32) -> Span {
    if index == CALL_SITE {
        return Span::call_site();
    }
    if index == MIXED_SITE {
        return Span::mixed_site();
    }
    let tree = &trees[(index / 3) as usize];
    match (tree, index % 3) {
        (_, SPAN) => tree.span(),
        (TokenTree::Group(group), SPAN_OPEN) => group.span_open(),
        (TokenTree::Group(group), SPAN_CLOSE) => group.span_close(),
        _ => internal_error("malformed output buffer"),
    }
}

/// The span at `at`: a location and a hygiene.
fn span_at(bytes: &[u8], at: usize, trees: &[TokenTree]) -> Span {
    let location = u32_at(bytes, at);
    let hygiene = u32_at(bytes, at + 4);
    if location == hygiene || (location == CALL_SITE && hygiene == MIXED_SITE) {
        resolve(trees, hygiene)
    } else {
        resolve(trees, hygiene).located_at(resolve(trees, location))
    }
}

/// A group being rebuilt: what its parent holds so far, how many of the
/// parent's entries are still to come, and the group's delimiter and span.
struct OpenOutput {
    parent: Level,
    parent_remaining: u32,
    delimiter: Delimiter,
    span: Span,
}

/// The trees of one level so far: the latest ones one by one, and before
/// them, when texts came in between, finished streams.
struct Level {
    trees: Vec<TokenTree>,
    streams: Vec<TokenStream>,
}

impl Level {
    fn with_capacity(entries: u32) -> Level {
        Level {
            trees: Vec::with_capacity(entries as usize),
            streams: Vec::new(),
        }
    }

    fn push_stream(&mut self, stream: TokenStream) {
        if !self.trees.is_empty() {
            let trees = std::mem::take(&mut self.trees);
            self.streams.push(trees.into_iter().collect());
        }
        self.streams.push(stream);
    }

    fn finish(mut self) -> TokenStream {
        if self.streams.is_empty() {
            return self.trees.into_iter().collect();
        }
        if !self.trees.is_empty() {
            let trees = std::mem::take(&mut self.trees);
            self.streams.push(trees.into_iter().collect());
        }
        self.streams.into_iter().collect()
    }
}

/// Reads the core's tokens (after the status byte) and rebuilds them as
/// compiler tokens; `trees` are the input trees, by wire number.
///
/// A text becomes tokens once per call, by the compiler's own lexer, and is
/// cloned for every further use.
fn decode(bytes: &[u8], trees: &[TokenTree]) -> TokenStream {
    let mut pos = 1;
    let mut remaining = u32_at(bytes, pos);
    pos += 4;
    let mut level = Level::with_capacity(remaining);
    let mut stack: Vec<OpenOutput> = Vec::new();
    let mut texts: Vec<TokenStream> = Vec::new();
    loop {
        if remaining == 0 {
            let stream = level.finish();
            match stack.pop() {
                Some(open) => {
                    let mut group = Group::new(open.delimiter, stream);
                    group.set_span(open.span);
                    level = open.parent;
                    level.trees.push(TokenTree::Group(group));
                    remaining = open.parent_remaining;
                    continue;
                }
                None => {
                    if pos != bytes.len() {
                        internal_error("malformed output buffer");
                    }
                    return stream;
                }
            }
        }
        remaining -= 1;
        let tag = bytes[pos];
        let tree = if tag == TAG_REUSE {
            let tree = trees[u32_at(bytes, pos + 1) as usize].clone();
            pos += 5;
            tree
        } else if tag == TAG_PUNCT {
            let mut punct = Punct::new(
                bytes[pos + 9] as char,
                if bytes[pos + 10] != 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                },
            );
            punct.set_span(span_at(bytes, pos + 1, trees));
            pos += 11;
            TokenTree::Punct(punct)
        } else if tag == TAG_IDENT {
            let span = span_at(bytes, pos + 1, trees);
            let raw = bytes[pos + 9] != 0;
            let text = text_at(bytes, pos + 10);
            pos += 14 + text.len();
            TokenTree::Ident(if raw {
                Ident::new_raw(text, span)
            } else {
                Ident::new(text, span)
            })
        } else if tag == TAG_TEXT_AGAIN {
            let stream = texts[u32_at(bytes, pos + 1) as usize].clone();
            pos += 5;
            level.push_stream(stream);
            continue;
        } else if tag == TAG_TEXT {
            let text = text_at(bytes, pos + 1);
            pos += 5 + text.len();
            let stream = match TokenStream::from_str(text) {
                Ok(stream) => stream,
                Err(_) => internal_error(&format!("not tokens: {}", text)),
            };
            texts.push(stream.clone());
            level.push_stream(stream);
            continue;
        } else if tag == TAG_LITERAL {
            let span = span_at(bytes, pos + 1, trees);
            let text = text_at(bytes, pos + 9);
            pos += 13 + text.len();
            let mut literal = match Literal::from_str(text) {
                Ok(literal) => literal,
                Err(_) => internal_error(&format!("not a literal: {}", text)),
            };
            literal.set_span(span);
            TokenTree::Literal(literal)
        } else if tag == TAG_GROUP {
            let delimiter = match bytes[pos + 1] {
                DELIMITER_PARENTHESIS => Delimiter::Parenthesis,
                DELIMITER_BRACE => Delimiter::Brace,
                DELIMITER_BRACKET => Delimiter::Bracket,
                DELIMITER_NONE => Delimiter::None,
                _ => internal_error("malformed output buffer"),
            };
            let span = span_at(bytes, pos + 2, trees);
            let count = u32_at(bytes, pos + 10);
            pos += 14;
            stack.push(OpenOutput {
                parent: std::mem::replace(&mut level, Level::with_capacity(count)),
                parent_remaining: remaining,
                delimiter,
                span,
            });
            remaining = count;
            continue;
        } else {
            internal_error("malformed output buffer")
        };
        level.trees.push(tree);
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    // Growing past what can be allocated is an error the macro reports, not
    // an abort of the compiler; what was written stays.
    #[test]
    fn the_input_buffer_grows_fallibly() {
        let mut encoder = match Encoder::new() {
            Ok(encoder) => encoder,
            Err(OutOfMemory) => panic!("64 KiB could not be allocated"),
        };
        assert!(
            !encoder.reserve(usize::MAX / 4),
            "more than the address space"
        );
        assert!(!encoder.reserve(usize::MAX), "a size that overflows");
        assert!(encoder.reserve(1 << 20));
        assert!(encoder.buffer.len() >= 8 + (1 << 20));
        assert_eq!(u32_at(encoder.bytes(), 0), MAGIC);
    }
}
