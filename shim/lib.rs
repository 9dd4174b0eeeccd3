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
//!
//! # Limits
//!
//! Where the rewritten methods behave differently from native `async fn`, or
//! do not compile, and what to write instead:
//!
//! - **`self` in a format string**: `format!("{self:?}")` in a method that
//!   takes `self` or `&mut self` fails with "borrow of moved value: `self`":
//!   a name inside the string is no token the macro can rename, so it names
//!   the receiver the future has moved. Write `format!("{:?}", self)`.
//! - **`self` in macro calls**: `self` inside a macro call in a body is
//!   renamed to `__self`, so `stringify!(self)` and the message of a failing
//!   `assert!(self.ready)` show `__self`, and a `macro_rules!` arm that
//!   matches the token `self` no longer matches (another arm, if any,
//!   silently takes over). Match an expression (`$receiver:expr`) instead.
//! - **A trait's type parameter in a generic impl**:
//!   `impl<T: Send> Sink<T> for Counter` fails with E0309, "the parameter
//!   type `T` may not live long enough", because the future holds `T`
//!   (rustc's suggestion, `#[quorel], T: 'quorel`, is not valid code). Add
//!   `T: 'static` to the impl's bounds.
//! - **Function types with borrowed arguments**: the elided lifetime in an
//!   argument `f: fn(&str)` or `f: &dyn Fn(&str)` gets a name like every
//!   other, so `f` is no longer higher-ranked and cannot be called with a
//!   borrow of a local (E0521, E0597). Write `for<'a> fn(&'a str)` or
//!   `dyn for<'a> Fn(&'a str)`.
//! - **`-> !`**: becomes the future's `Output`, where the never type is
//!   unstable (E0658). Return an uninhabited type such as
//!   `std::convert::Infallible`.
//! - **Names used unqualified**: the expansion names `Box` and binds `__ret`,
//!   so a `struct Box` of your own in scope takes the standard one's place,
//!   and a `const __ret` turns the binding into a pattern (E0005); rename
//!   them or keep them out of the module. A `#![no_std]` crate has no `Box`
//!   in scope: add `extern crate alloc;` and `use alloc::boxed::Box;`.
//! - **Reserved names**: an argument or local named `__self`, and lifetime
//!   parameters named `'life0`, `'life1`, ... or `'quorel`, clash with the
//!   generated ones; use other names.
//! - **Lints**: the `#[allow(...)]` list added to each rewritten method
//!   covers its body too, so those lints (`mismatched_lifetime_syntaxes`,
//!   which the list names by its old name `elided_named_lifetimes`, and
//!   clippy's `let_unit_value`, `shadow_same`, `used_underscore_binding` and
//!   the others) are silent in your own code there.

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

const MAGIC: u32 = 0x314C_5251;
const CALL_SITE: u32 = 0xFFFF_FFFF;
const MIXED_SITE: u32 = 0xFFFF_FFFE;

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_REUSE: u8 = 4;
const TAG_TEXT: u8 = 5;
const TAG_TEXT_AGAIN: u8 = 6;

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
    let trees = encoder.finish();
    timer.lap(timing::Phase::Read);
    let output = Output::expand(encoder.bytes());
    timer.lap(timing::Phase::Core);
    let bytes = output.bytes();
    let result = match bytes[0] {
        0 => decode(bytes, &trees),
        1 => internal_error(text_at(bytes, 1)),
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

    fn micros(d: std::time::Duration) -> f64 {
        d.as_secs_f64() * 1e6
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

impl Encoder {
    fn new() -> Self {
        let mut encoder = Encoder {
            buffer: vec![0u8; 1 << 16].into_boxed_slice(),
            len: 8,
            trees: Vec::with_capacity(1 << 12),
            text: String::with_capacity(64),
        };
        put_u32(&mut encoder.buffer, 0, MAGIC);
        encoder
    }

    /// Makes room for `more` bytes after `len`.
    fn reserve(&mut self, more: usize) {
        if self.len + more <= self.buffer.len() {
            return;
        }
        let mut size = self.buffer.len() * 2;
        while size < self.len + more {
            size *= 2;
        }
        let mut grown = vec![0u8; size].into_boxed_slice();
        grown[..self.len].copy_from_slice(&self.buffer[..self.len]);
        self.buffer = grown;
    }

    /// Appends `self.text` behind its length.
    fn put_text(&mut self, skip: usize) {
        let n = self.text.len() - skip;
        self.reserve(4 + n);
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
    fn stream(&mut self, stream: TokenStream) {
        use std::fmt::Write;
        let mut stack: Vec<OpenInput> = Vec::new();
        let mut rest = stream.into_iter();
        self.reserve(4);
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
                        None => return,
                    }
                }
            };
            count += 1;
            let span = self.trees.len() as u32 * 3;
            self.reserve(MAX_FIXED);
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
                    self.put_text(if raw { 2 } else { 0 });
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
                    self.put_text(0);
                }
                TokenTree::Group(group) => {
                    self.buffer[at] = TAG_GROUP;
                    self.buffer[at + 1] = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    put_u32(&mut self.buffer, at + 2, span + SPAN_OPEN);
                    put_u32(&mut self.buffer, at + 6, span + SPAN_CLOSE);
                    put_u32(&mut self.buffer, at + 10, span + SPAN);
                    self.len = at + 18;
                    let inner = group.stream().into_iter();
                    stack.push(OpenInput {
                        rest: std::mem::replace(&mut rest, inner),
                        count_at,
                        count,
                    });
                    count_at = at + 14;
                    count = 0;
                }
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
        // Running out of memory comes back as a compile error like any other
        // (status 0); no buffer at all would be a defect of the core.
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
                0 => Delimiter::Parenthesis,
                1 => Delimiter::Brace,
                2 => Delimiter::Bracket,
                3 => Delimiter::None,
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
