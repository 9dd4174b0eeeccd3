//! Async fns in traits that work as `dyn Trait`.
//!
//! `#[quorel]` goes on a trait and on each of its impls. It rewrites every
//! `async fn` into an ordinary `fn` that returns a pinned, boxed, type-erased
//! future, `Pin<Box<dyn Future<Output = T> + Send + '_>>`. A trait whose async
//! methods return such boxes can be used as `Box<dyn Trait>`, `&dyn Trait` or
//! `Arc<dyn Trait>`, which a trait with native `async fn`s cannot. Everything
//! that is not an `async fn` is left exactly as written.
//!
//! ```
//! use quorel::quorel;
//!
//! #[quorel]
//! pub trait Store: Send + Sync {
//!     async fn get(&self, key: &str) -> u32;
//!
//!     // A provided method may await the others.
//!     async fn get_twice(&self, key: &str) -> u32 {
//!         self.get(key).await * 2
//!     }
//! }
//!
//! struct Fixed(u32);
//! struct Length;
//!
//! #[quorel]
//! impl Store for Fixed {
//!     async fn get(&self, _key: &str) -> u32 {
//!         self.0
//!     }
//! }
//!
//! #[quorel]
//! impl Store for Length {
//!     async fn get(&self, key: &str) -> u32 {
//!         key.len() as u32
//!     }
//! }
//!
//! # fn block_on<F: std::future::Future>(future: F) -> F::Output {
//! #     use std::task::{Context, Poll, Wake, Waker};
//! #     struct Unpark(std::thread::Thread);
//! #     impl Wake for Unpark {
//! #         fn wake(self: std::sync::Arc<Self>) {
//! #             self.0.unpark();
//! #         }
//! #     }
//! #     let mut future = Box::pin(future);
//! #     let waker = Waker::from(std::sync::Arc::new(Unpark(std::thread::current())));
//! #     let mut cx = Context::from_waker(&waker);
//! #     loop {
//! #         match future.as_mut().poll(&mut cx) {
//! #             Poll::Ready(output) => return output,
//! #             Poll::Pending => std::thread::park(),
//! #         }
//! #     }
//! # }
//! let stores: Vec<Box<dyn Store>> = vec![Box::new(Fixed(7)), Box::new(Length)];
//! // `block_on` is any executor's; the futures are `Send`, so any will do.
//! let totals: Vec<u32> = stores.iter().map(|s| block_on(s.get_twice("key"))).collect();
//! assert_eq!(totals, [14, 6]);
//! ```
//!
//! # The expansion
//!
//! In the trait above, `async fn get(&self, key: &str) -> u32;` becomes
//!
//! ```text
//! fn get<'life0, 'life1, 'quorel>(&'life0 self, key: &'life1 str)
//!     -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = u32>
//!                                 + ::core::marker::Send + 'quorel>>
//! where
//!     'life0: 'quorel,
//!     'life1: 'quorel,
//!     Self: 'quorel;
//! ```
//!
//! Every elided lifetime of the arguments gets a name (`'life0`, `'life1`,
//! ...), and the future may borrow from all of them and from `Self`: it lives
//! for `'quorel`, which each of them outlives. A method body becomes
//! `Box::pin(async move { ... })` around the original body, with the
//! arguments moved into the future, so it runs when the future is first
//! polled, as it would for a native `async fn`. Provided methods that borrow
//! `self` also require `Self: Sync` (or `Self: Send` for `self` by value), so
//! that their future is `Send`; to call them through `dyn Trait`, give the
//! trait the supertraits `Send + Sync`, as `Store` above has, or rustc
//! reports that "`dyn Store` cannot be shared between threads safely".
//!
//! A hand-written trait with exactly that signature is implemented by a
//! `#[quorel]` impl, which shows that the two sides agree:
//!
//! ```
//! use quorel::quorel;
//!
//! trait Store {
//!     fn get<'life0, 'life1, 'quorel>(&'life0 self, key: &'life1 str)
//!         -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = u32>
//!                                     + ::core::marker::Send + 'quorel>>
//!     where
//!         'life0: 'quorel,
//!         'life1: 'quorel,
//!         Self: 'quorel;
//! }
//!
//! struct Length;
//!
//! #[quorel]
//! impl Store for Length {
//!     async fn get(&self, key: &str) -> u32 {
//!         key.len() as u32
//!     }
//! }
//! ```
//!
//! Receivers of every kind (`self`, `&self`, `&mut self`, `self: Box<Self>`,
//! `self: Arc<Self>`, `self: Pin<&mut Self>`, none), generic parameters,
//! lifetimes, where clauses, `impl Trait` arguments and patterns in argument
//! position (`(a, b): (u8, u8)`) all work; `self` inside macro calls in a
//! body is rewritten too. The usual rules of `dyn` still apply: a trait with
//! a method that has type parameters or `impl Trait` arguments can only be
//! used as `dyn Trait` if that method is excluded with `where Self: Sized`.
//!
//! # `?Send`
//!
//! By default every future is `Send`, so that it can be spawned on a
//! multi-threaded executor. A future that holds something that is not `Send`
//! across an `.await` (an `Rc`, a `RefCell` borrow, a raw pointer) is then
//! an error. For traits used on one thread (a local executor, WebAssembly),
//! write `#[quorel(?Send)]` on the trait and on every impl of it; the futures
//! are then `Pin<Box<dyn Future<Output = T> + '_>>`.
//!
//! ```
//! use std::cell::RefCell;
//! use std::rc::Rc;
//!
//! use quorel::quorel;
//!
//! #[quorel(?Send)]
//! pub trait Log {
//!     async fn push(&self, line: String) -> usize;
//! }
//!
//! struct Shared(Rc<RefCell<Vec<String>>>);
//!
//! #[quorel(?Send)]
//! impl Log for Shared {
//!     async fn push(&self, line: String) -> usize {
//!         let lines = Rc::clone(&self.0);
//!         std::future::ready(()).await;
//!         lines.borrow_mut().push(line);
//!         let count = lines.borrow().len();
//!         count
//!     }
//! }
//!
//! let log: Box<dyn Log> = Box::new(Shared(Rc::default()));
//! let _future = log.push("started".to_owned());
//! ```
//!
//! An impl whose flavour differs from its trait's does not compile: rustc
//! reports that the method "has an incompatible type for trait", expecting
//! `dyn Future<Output = T>` and finding `dyn Future<Output = T> + Send` (or
//! the other way round).
//!
//! # Errors
//!
//! The attribute refuses what it cannot rewrite with one error, and the item
//! is not emitted:
//!
//! - `expected #[quorel] or #[quorel(?Send)]`: any other argument, such as
//!   `Send`, `?Sync` or `?Send,`;
//! - `` expected one of: `unsafe`, `pub`, `trait`, `impl` ``, at the first
//!   token of an item that is neither a trait nor an impl (a `struct`, an
//!   `fn`, ...);
//! - `expected a trait impl`: an inherent impl (`impl Type { ... }`);
//! - a syntax error inside the item: rustc reports it first, and the macro
//!   adds one message of its own at or next to the same place.
//!
//! ```compile_fail
//! use quorel::quorel;
//!
//! #[quorel(Send)] // error: expected #[quorel] or #[quorel(?Send)]
//! trait Store {
//!     async fn get(&self) -> u32;
//! }
//! ```
//!
//! Type and borrow errors inside rewritten methods are reported by rustc at
//! the user's own tokens, as for native async fns.
//!
//! # `#![no_std]` crates
//!
//! The generated code names `::core` paths and `Box`, unqualified, so a
//! `#![no_std]` crate with `alloc` brings `Box` into scope itself:
//!
//! ```
//! #![no_std]
//! # extern crate std; // the doctest's runtime; the crate sees core's prelude only
//! extern crate alloc;
//!
//! use alloc::boxed::Box;
//! use alloc::string::String;
//! use quorel::quorel;
//!
//! #[quorel]
//! pub trait Source: Send + Sync {
//!     async fn name(&self) -> String;
//! }
//!
//! pub struct Fixed;
//!
//! #[quorel]
//! impl Source for Fixed {
//!     async fn name(&self) -> String {
//!         String::from("fixed")
//!     }
//! }
//!
//! pub fn boxed() -> Box<dyn Source> {
//!     Box::new(Fixed)
//! }
//! # fn main() {}
//! ```
//!
//! # Building
//!
//! The macro's core is C++, compiled by the build script, so building this
//! crate needs a C++17 compiler on the host (g++ and clang++ are tested;
//! MSVC's `cl` and `clang-cl` get their own flags, untested so far). It is
//! found the way the `cc` crate finds one for the host: `CXX_<host triple>`
//! (also spelled with `_`), `HOST_CXX`, `CXX`, else `c++`, `g++`, `clang++`
//! (`cl`, `clang-cl` on MSVC hosts); extra flags come from `CXXFLAGS`,
//! `HOST_CXXFLAGS` and `CXXFLAGS_<host triple>`, and `AR` likewise. A proc
//! macro runs inside the compiler, on the host, so variables meant for a
//! cross target (`TARGET_CXXFLAGS`, `CXXFLAGS_<target>`) are never read.
//! The core is always optimised, whatever the profile, and compiles as two
//! translation units within cargo's `-j`.
//!
//! The command line `quorel-expand FILE`, which prints a file with every
//! `#[quorel]` item expanded, is a binary of this package behind the `cli`
//! feature: `cargo install quorel --features cli`.

// The work happens in the C++ core (built by build.rs). This shim only moves
// tokens across: it flattens both token streams into one buffer, keeping
// every input tree in a list (which doubles as the table of their spans),
// and rebuilds the core's answer with exactly the spans the core chose. Trees the core left
// untouched come back as the compiler's own tokens.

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

/// Rewrites the `async fn`s of a trait or of a trait impl into `fn`s that
/// return `Pin<Box<dyn Future<Output = T> + Send + '_>>`.
///
/// Write `#[quorel]` on the trait and on each impl, or `#[quorel(?Send)]` on
/// all of them for futures that need not be `Send`. See the
/// [crate documentation](crate) for the expansion and the errors.
#[proc_macro_attribute]
pub fn quorel(args: TokenStream, input: TokenStream) -> TokenStream {
    let mut timer = timing::Timer::start();
    let mut encoder = Encoder::new();
    encoder.stream(args);
    encoder.stream(input);
    let (buffer, trees) = encoder.finish();
    timer.lap(timing::Phase::Read);
    let output = Output::expand(&buffer);
    timer.lap(timing::Phase::Core);
    let bytes = output.bytes();
    let result = match bytes.first() {
        Some(0) => Decoder {
            bytes,
            pos: 1,
            trees: &trees,
        }
        .stream(),
        Some(1) => {
            let mut decoder = Decoder {
                bytes,
                pos: 1,
                trees: &trees,
            };
            let message = decoder.text();
            internal_error(message)
        }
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

/// With the `timing` feature, each call reports how long it took inside the
/// compiler, one line per call appended to the file named by
/// QUOREL_TIMING_FILE (standard error when unset):
/// `quorel total_us=T read_us=R core_us=C build_us=B trees=N`, where read is
/// flattening the input, core the C++ expansion and build making the output
/// tokens (and dropping the input). Without it the timer compiles to nothing.
mod timing {
    #[derive(Clone, Copy)]
    pub enum Phase {
        Read = 0,
        Core = 1,
        Build = 2,
    }

    #[cfg(feature = "timing")]
    pub struct Timer {
        start: std::time::Instant,
        last: std::time::Instant,
        phases: [f64; 3],
    }

    #[cfg(feature = "timing")]
    impl Timer {
        pub fn start() -> Timer {
            let now = std::time::Instant::now();
            Timer {
                start: now,
                last: now,
                phases: [0.0; 3],
            }
        }

        pub fn lap(&mut self, phase: Phase) {
            let now = std::time::Instant::now();
            self.phases[phase as usize] += micros(now - self.last);
            self.last = now;
        }

        pub fn report(&self, trees: usize) {
            use std::io::Write;
            let line = format!(
                "quorel total_us={:.3} read_us={:.3} core_us={:.3} build_us={:.3} trees={}",
                micros(self.last - self.start),
                self.phases[Phase::Read as usize],
                self.phases[Phase::Core as usize],
                self.phases[Phase::Build as usize],
                trees
            );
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
    }

    #[cfg(feature = "timing")]
    fn micros(d: std::time::Duration) -> f64 {
        d.as_secs_f64() * 1e6
    }

    #[cfg(not(feature = "timing"))]
    pub struct Timer;

    #[cfg(not(feature = "timing"))]
    impl Timer {
        #[inline(always)]
        pub fn start() -> Timer {
            Timer
        }

        #[inline(always)]
        pub fn lap(&mut self, _phase: Phase) {}

        #[inline(always)]
        pub fn report(&self, _trees: usize) {}
    }
}

fn internal_error(message: &str) -> ! {
    panic!("quorel: internal error: {}", message)
}

/// Writes the input buffer: tags and lengths as in src/hosts/compiler/wire.h.
///
/// The span table is implied by the tree list: tree number `i` owns the span
/// indices `3i` (its span; a group's whole span), `3i + 1` and `3i + 2` (a
/// group's open and close spans), so nothing is stored per span. Each tree's
/// fixed part goes into the buffer in one piece: this code runs unoptimised
/// in a default (debug or release) build of the user's crate, where every
/// call counts.
struct Encoder {
    buffer: Vec<u8>,
    trees: Vec<TokenTree>,
}

const SPAN: u32 = 0;
const SPAN_OPEN: u32 = 1;
const SPAN_CLOSE: u32 = 2;

impl Encoder {
    fn new() -> Self {
        let mut buffer = Vec::with_capacity(1 << 16);
        buffer.extend_from_slice(&MAGIC.to_le_bytes());
        // The span count, known at the end.
        buffer.extend_from_slice(&0u32.to_le_bytes());
        Encoder {
            buffer,
            trees: Vec::with_capacity(1 << 12),
        }
    }

    fn finish(mut self) -> (Vec<u8>, Vec<TokenTree>) {
        let count = (self.trees.len() as u32 * 3).to_le_bytes();
        self.buffer[4..8].copy_from_slice(&count);
        (self.buffer, self.trees)
    }

    /// Writes `stream` depth first; every tree is kept, in writing order, so
    /// that its number on the wire is its index in `trees`.
    fn stream(&mut self, stream: TokenStream) {
        let top: Vec<TokenTree> = stream.into_iter().collect();
        self.buffer
            .extend_from_slice(&(top.len() as u32).to_le_bytes());
        let mut stack = vec![top.into_iter()];
        while let Some(level) = stack.last_mut() {
            let tree = match level.next() {
                Some(tree) => tree,
                None => {
                    stack.pop();
                    continue;
                }
            };
            let span = self.trees.len() as u32 * 3;
            let mut inner = None;
            match &tree {
                TokenTree::Ident(ident) => {
                    let text = ident.to_string();
                    let (raw, name) = match text.strip_prefix("r#") {
                        Some(name) => (1, name),
                        None => (0, text.as_str()),
                    };
                    let s = span.to_le_bytes();
                    let n = (name.len() as u32).to_le_bytes();
                    self.buffer.extend_from_slice(&[
                        TAG_IDENT, s[0], s[1], s[2], s[3], raw, n[0], n[1], n[2], n[3],
                    ]);
                    self.buffer.extend_from_slice(name.as_bytes());
                }
                TokenTree::Punct(punct) => {
                    let s = span.to_le_bytes();
                    let joint = (punct.spacing() == Spacing::Joint) as u8;
                    self.buffer.extend_from_slice(&[
                        TAG_PUNCT,
                        s[0],
                        s[1],
                        s[2],
                        s[3],
                        punct.as_char() as u8,
                        joint,
                    ]);
                }
                TokenTree::Literal(literal) => {
                    let text = literal.to_string();
                    let s = span.to_le_bytes();
                    let n = (text.len() as u32).to_le_bytes();
                    self.buffer.extend_from_slice(&[
                        TAG_LITERAL,
                        s[0],
                        s[1],
                        s[2],
                        s[3],
                        n[0],
                        n[1],
                        n[2],
                        n[3],
                    ]);
                    self.buffer.extend_from_slice(text.as_bytes());
                }
                TokenTree::Group(group) => {
                    let delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    let trees: Vec<TokenTree> = group.stream().into_iter().collect();
                    let o = (span + SPAN_OPEN).to_le_bytes();
                    let c = (span + SPAN_CLOSE).to_le_bytes();
                    let w = (span + SPAN).to_le_bytes();
                    let n = (trees.len() as u32).to_le_bytes();
                    self.buffer.extend_from_slice(&[
                        TAG_GROUP, delimiter, o[0], o[1], o[2], o[3], c[0], c[1], c[2], c[3], w[0],
                        w[1], w[2], w[3], n[0], n[1], n[2], n[3],
                    ]);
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
            i => match (self.trees.get((i / 3) as usize), i % 3) {
                (Some(tree), SPAN) => tree.span(),
                (Some(TokenTree::Group(group)), SPAN_OPEN) => group.span_open(),
                (Some(TokenTree::Group(group)), SPAN_CLOSE) => group.span_close(),
                _ => Self::malformed(),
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
