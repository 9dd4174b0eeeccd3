//! Every form `#[quorel]` rewrites, written the way a careful user writes it.
//!
//! The crate is linted with `cargo clippy --all-targets -- -D warnings -W
//! clippy::pedantic` and documented with `cargo doc`: the user code here is
//! clean, so whatever a lint finds comes from the expansion.

use std::fmt::Display;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;

use quorel::quorel;

/// A key-value store with required and provided async methods.
#[quorel]
pub trait Store: Send + Sync {
    /// The value stored under `key`.
    async fn get(&self, key: &str) -> Option<u32>;

    /// Stores `value` under `key`, returning the previous value.
    async fn put(&mut self, key: String, value: u32) -> Option<u32>;

    /// The value under `key`, or `fallback`.
    async fn get_or(&self, key: &str, fallback: u32) -> u32 {
        self.get(key).await.unwrap_or(fallback)
    }

    /// Whether `key` has a value; a default body without a return type.
    async fn touch(&self, key: &str) {
        let _ = self.get(key).await;
    }

    /// A method that is not async passes through unchanged.
    fn name(&self) -> &'static str {
        "store"
    }
}

/// An in-memory [`Store`].
#[derive(Debug, Default)]
pub struct Memory {
    entries: Vec<(String, u32)>,
}

#[quorel]
impl Store for Memory {
    async fn get(&self, key: &str) -> Option<u32> {
        self.entries.iter().find(|(k, _)| k == key).map(|&(_, v)| v)
    }

    async fn put(&mut self, key: String, value: u32) -> Option<u32> {
        if let Some(entry) = self.entries.iter_mut().find(|(k, _)| *k == key) {
            return Some(std::mem::replace(&mut entry.1, value));
        }
        self.entries.push((key, value));
        None
    }
}

/// Receivers of every kind, and an associated function without one.
#[quorel]
pub trait Receivers: Sized + Send + Sync + 'static {
    /// By shared reference.
    async fn by_ref(&self) -> u64;
    /// By unique reference.
    async fn by_mut(&mut self) -> u64;
    /// By value.
    async fn by_value(self) -> u64;
    /// By value, rebound mutably.
    async fn by_mut_value(mut self) -> u64 {
        self.by_mut().await
    }
    /// In a box.
    async fn boxed(self: Box<Self>) -> u64;
    /// In an `Arc`.
    async fn shared(self: Arc<Self>) -> u64;
    /// Pinned.
    async fn pinned(self: Pin<&mut Self>) -> u64;
    /// A named receiver lifetime.
    async fn explicit<'a>(&'a self, extra: &'a u64) -> u64;
    /// No receiver at all.
    async fn make(seed: u64) -> Self;
}

/// A counter for [`Receivers`].
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Counter(pub u64);

#[quorel]
impl Receivers for Counter {
    async fn by_ref(&self) -> u64 {
        self.0
    }

    async fn by_mut(&mut self) -> u64 {
        self.0 += 1;
        self.0
    }

    async fn by_value(self) -> u64 {
        self.0
    }

    async fn boxed(self: Box<Self>) -> u64 {
        self.0 * 2
    }

    async fn shared(self: Arc<Self>) -> u64 {
        self.0 * 3
    }

    async fn pinned(mut self: Pin<&mut Self>) -> u64 {
        self.0 += 10;
        self.0
    }

    async fn explicit<'a>(&'a self, extra: &'a u64) -> u64 {
        self.0 + extra
    }

    async fn make(seed: u64) -> Self {
        Self(seed)
    }
}

/// Generic parameters, lifetimes, where clauses and `impl Trait` arguments.
#[quorel]
pub trait Render<'sep, T: Display + Send + Sync> {
    /// Joins `items` with the separator.
    async fn join(&self, items: &[T]) -> String;

    /// Joins two slices; the result borrows from neither.
    async fn join_two<'a>(&self, first: &'a [T], second: &'a [T]) -> String
    where
        T: Clone,
    {
        let mut all = first.to_vec();
        all.extend_from_slice(second);
        self.join(&all).await
    }

    /// Formats anything displayable.
    async fn show(&self, item: impl Display + Send) -> String;

    /// Picks the longer of two strings.
    async fn longer<'a>(&self, a: &'a str, b: &'a str) -> &'a str;

    /// A generic method with its own parameter.
    async fn count<I>(&self, items: I) -> usize
    where
        I: IntoIterator + Send,
        I::IntoIter: Send;
}

/// A [`Render`] that joins with a borrowed separator.
#[derive(Debug, Clone, Copy)]
pub struct Joiner<'sep> {
    /// Put between items.
    pub sep: &'sep str,
}

#[quorel]
impl<'sep, T: Display + Send + Sync> Render<'sep, T> for Joiner<'sep> {
    async fn join(&self, items: &[T]) -> String {
        let parts: Vec<String> = items.iter().map(ToString::to_string).collect();
        parts.join(self.sep)
    }

    async fn show(&self, item: impl Display + Send) -> String {
        format!("<{item}>")
    }

    async fn longer<'a>(&self, a: &'a str, b: &'a str) -> &'a str {
        if b.len() > a.len() {
            b
        } else {
            a
        }
    }

    async fn count<I>(&self, items: I) -> usize
    where
        I: IntoIterator + Send,
        I::IntoIter: Send,
    {
        items.into_iter().count()
    }
}

/// A point, destructured in argument patterns.
#[derive(Debug, Clone, Copy)]
pub struct Point {
    /// Across.
    pub x: i64,
    /// Down.
    pub y: i64,
}

/// Patterns in argument position.
#[quorel]
pub trait Patterns {
    /// Tuple, struct, ignored and mutable bindings.
    async fn sum(&self, pair: (i64, i64), point: Point, ignored: u8, start: i64) -> i64;

    /// A pattern as the first argument of an associated function.
    #[must_use]
    async fn swap((a, b): (u8, u8)) -> (u8, u8) {
        (b, a)
    }
}

/// Adds what it is given.
#[derive(Debug)]
pub struct Adder;

#[quorel]
impl Patterns for Adder {
    async fn sum(&self, (a, b): (i64, i64), Point { x, y }: Point, _: u8, mut start: i64) -> i64 {
        start += a + b;
        start + x + y
    }
}

/// Futures that need not be `Send`.
#[quorel(?Send)]
pub trait Local {
    /// Appends to a shared log, holding an `Rc` across an await.
    async fn push(&self, value: u32) -> usize;

    /// How many entries the log has.
    async fn count(&self) -> usize {
        self.push(0).await - 1
    }
}

/// A log shared within one thread.
#[derive(Debug, Default)]
pub struct Log(pub Rc<std::cell::RefCell<Vec<u32>>>);

#[quorel(?Send)]
impl Local for Log {
    async fn push(&self, value: u32) -> usize {
        let shared = Rc::clone(&self.0);
        std::future::ready(()).await;
        shared.borrow_mut().push(value);
        let len = shared.borrow().len();
        len
    }
}

/// An unsafe trait with associated items and `Self` in bodies.
///
/// # Safety
///
/// `make` must return a value whose [`Factory::size`] is `n`.
#[quorel]
pub unsafe trait Factory: Sized + Send {
    /// What `finish` makes.
    type Output: Send;
    /// The size `twice` starts from.
    const BASE: usize;

    /// A value of size `n`.
    async fn make(n: usize) -> Self;

    /// The value's size.
    fn size(&self) -> usize;

    /// Consumes the value.
    async fn finish(self) -> Self::Output;

    /// Two values, the second twice the size of the first.
    #[must_use]
    async fn twice() -> (Self, Self) {
        (
            Self::make(Self::BASE).await,
            Self::make(Self::BASE * 2).await,
        )
    }
}

/// A value of some size.
#[derive(Debug, PartialEq, Eq)]
pub struct Widget(pub usize);

// SAFETY: `make` builds a widget of exactly the size asked for.
#[quorel]
unsafe impl Factory for Widget {
    type Output = String;
    const BASE: usize = 5;

    async fn make(n: usize) -> Self {
        Self(n)
    }

    fn size(&self) -> usize {
        self.0
    }

    async fn finish(self) -> Self::Output {
        format!("widget {}", self.0)
    }
}

/// Errors, early returns and `?` inside rewritten bodies.
#[quorel]
pub trait Fallible {
    /// Parses `text` as a number.
    ///
    /// # Errors
    ///
    /// When `text` is not a number.
    async fn parse(&self, text: &str) -> Result<u32, std::num::ParseIntError>;

    /// Parses both and adds them.
    ///
    /// # Errors
    ///
    /// When either is not a number.
    async fn add(&self, a: &str, b: &str) -> Result<u32, std::num::ParseIntError> {
        let a = self.parse(a).await?;
        if a == 0 {
            return self.parse(b).await;
        }
        Ok(a + self.parse(b).await?)
    }
}

/// Parses decimal numbers.
#[derive(Debug)]
pub struct Decimal;

#[quorel]
impl Fallible for Decimal {
    async fn parse(&self, text: &str) -> Result<u32, std::num::ParseIntError> {
        text.trim().parse()
    }
}

/// A forwarding impl through a smart pointer, the usual blanket pattern.
#[quorel]
impl<S: Store + ?Sized> Store for Box<S> {
    async fn get(&self, key: &str) -> Option<u32> {
        (**self).get(key).await
    }

    async fn put(&mut self, key: String, value: u32) -> Option<u32> {
        (**self).put(key, value).await
    }
}

/// Const generics, defaulted type parameters, trait objects and `impl Trait`
/// arguments, `'_` and `'static`, `cfg` on arguments, unused receivers.
#[quorel]
pub trait Buffer<const N: usize, T = u8>: Send + Sync
where
    T: Copy + Send + Sync + 'static,
{
    /// Fills the buffer from `source`; generic, so not callable through `dyn`.
    async fn fill(&self, source: impl IntoIterator<Item = T> + Send) -> [Option<T>; N]
    where
        Self: Sized;

    /// Maps every element through `f`.
    async fn map(&self, items: &mut [T], f: &(dyn Fn(T) -> T + Sync)) {
        for item in items.iter_mut() {
            *item = f(*item);
        }
    }

    /// Borrows with an anonymous lifetime and a static one.
    async fn label(&self, prefix: &'_ str, suffix: &'static str) -> String {
        format!("{prefix}{N}{suffix}")
    }

    /// The capacity; the body does not use the receiver.
    async fn capacity(&self) -> usize {
        N
    }

    /// Only present under a configuration that is never set.
    async fn configured(&self, #[cfg(any())] never: u8, kept: u8) -> u8 {
        kept
    }

    /// Not callable through `dyn`.
    async fn into_first(self) -> Option<T>
    where
        Self: Sized;

    /// Reserved for later.
    ///
    /// # Panics
    ///
    /// Always.
    async fn reserved(&self) -> u8 {
        unimplemented!("reserved")
    }
}

/// A [`Buffer`] over a slice.
#[derive(Debug, Clone, Copy)]
pub struct Slice<'a, T>(pub &'a [T]);

#[quorel]
impl<const N: usize, T> Buffer<N, T> for Slice<'static, T>
where
    T: Copy + Send + Sync + 'static,
{
    /// Takes at most `N` elements.
    async fn fill(&self, source: impl IntoIterator<Item = T> + Send) -> [Option<T>; N]
    where
        Self: Sized,
    {
        let mut out = [None; N];
        for (slot, value) in out.iter_mut().zip(source) {
            *slot = Some(value);
        }
        out
    }

    async fn into_first(self) -> Option<T> {
        self.0.first().copied()
    }

    async fn reserved(&self) -> u8 {
        let _ = self.0.len();
        0
    }
}

/// Visible in the crate only; arguments named for being unused.
#[quorel]
pub(crate) trait Internal {
    /// Ignores its argument.
    async fn ignore(&self, reserved: u8) -> u8;
}

#[quorel]
impl Internal for Adder {
    async fn ignore(&self, _reserved: u8) -> u8 {
        1
    }
}

/// Calls the crate-private trait.
#[must_use]
pub fn internal() -> u8 {
    let future = Internal::ignore(&Adder, 0);
    drop(future);
    1
}

/// Every dyn-compatible trait above, as a trait object.
pub struct Objects {
    /// A boxed box of memory.
    pub store: Box<dyn Store>,
    /// A thread-local log.
    pub local: Box<dyn Local>,
    /// A parser.
    pub fallible: Box<dyn Fallible>,
    /// A slice of bytes.
    pub buffer: Box<dyn Buffer<2>>,
}

/// One object of each trait.
#[must_use]
pub fn objects() -> Objects {
    Objects {
        store: Box::new(Box::new(Memory::default())),
        local: Box::new(Log::default()),
        fallible: Box::new(Decimal),
        buffer: Box::new(Slice(&[1, 2, 3])),
    }
}

#[cfg(test)]
#[path = "../../../examples/support/executor.rs"]
mod executor;

#[cfg(test)]
mod tests {
    use super::{
        internal, objects, Adder, Buffer, Counter, Decimal, Factory, Fallible, Joiner, Local, Log,
        Memory, Objects, Patterns, Point, Receivers, Render, Slice, Store, Widget,
    };
    use crate::executor::block_on;
    use std::pin::pin;
    use std::sync::Arc;
    #[test]
    fn stores() {
        let mut store = Memory::default();
        assert_eq!(block_on(store.put("a".to_owned(), 1)), None);
        assert_eq!(block_on(store.put("a".to_owned(), 2)), Some(1));
        block_on(store.touch("a"));
        let store: Box<dyn Store> = Box::new(store);
        assert_eq!(block_on(store.get_or("a", 0)), 2);
        assert_eq!(block_on(store.get_or("b", 7)), 7);
        assert_eq!(store.name(), "store");
    }

    #[test]
    fn receivers() {
        let mut counter = block_on(Counter::make(1));
        assert_eq!(block_on(counter.by_ref()), 1);
        assert_eq!(block_on(counter.by_mut()), 2);
        assert_eq!(block_on(counter.by_mut_value()), 3);
        assert_eq!(block_on(counter.by_value()), 2);
        assert_eq!(block_on(Box::new(counter).boxed()), 4);
        assert_eq!(block_on(Arc::new(counter).shared()), 6);
        assert_eq!(block_on(pin!(counter).pinned()), 12);
        assert_eq!(block_on(counter.explicit(&5)), 7);
    }

    #[test]
    fn generics_and_patterns() {
        let joiner = Joiner { sep: ", " };
        assert_eq!(block_on(joiner.join(&[1, 2])), "1, 2");
        assert_eq!(block_on(joiner.join_two(&[1], &[2, 3])), "1, 2, 3");
        assert_eq!(block_on(Render::<u8>::show(&joiner, 4)), "<4>");
        assert_eq!(block_on(Render::<u8>::longer(&joiner, "ab", "abc")), "abc");
        assert_eq!(block_on(Render::<u8>::count(&joiner, vec![1, 2, 3])), 3);
        let point = Point { x: 10, y: 20 };
        assert_eq!(block_on(Adder.sum((1, 2), point, 0, 100)), 133);
        assert_eq!(block_on(Adder::swap((1, 2))), (2, 1));
    }

    #[test]
    fn local_factory_and_errors() {
        let log = Log::default();
        assert_eq!(block_on(log.push(1)), 1);
        assert_eq!(block_on(log.count()), 1);
        assert_eq!(block_on(Widget::twice()), (Widget(5), Widget(10)));
        assert_eq!(block_on(Widget(3).finish()), "widget 3");
        assert_eq!(Widget(3).size(), 3);
        assert_eq!(block_on(Decimal.add("1", " 2")), Ok(3));
        assert!(block_on(Decimal.add("x", "2")).is_err());
        let Objects {
            store,
            local,
            fallible,
            buffer,
        } = objects();
        assert_eq!(block_on(store.get("none")), None);
        assert_eq!(
            block_on(Buffer::<2>::fill(&Slice::<u8>(&[]), [4, 5, 6])),
            [Some(4), Some(5)]
        );
        let mut items = [1, 2];
        block_on(buffer.map(&mut items, &|x| x * 3));
        assert_eq!(items, [3, 6]);
        assert_eq!(block_on(buffer.label("<", ">")), "<2>");
        assert_eq!(block_on(buffer.capacity()), 2);
        assert_eq!(block_on(buffer.configured(7)), 7);
        assert_eq!(block_on(buffer.reserved()), 0);
        assert_eq!(block_on(Buffer::<2>::into_first(Slice(&[9]))), Some(9));
        assert_eq!(internal(), 1);
        assert_eq!(block_on(local.push(9)), 1);
        assert_eq!(block_on(fallible.parse("12")), Ok(12));
    }
}
