//! What the limits listed in the README look like when a program runs into
//! them, and that the workarounds given there work. The cases that do not
//! compile are in tests/ui/limit_*.rs (clippy's in tests/ui/clippy).

#[path = "../examples/support/executor.rs"]
mod executor;

use std::cell::Cell;
use std::convert::Infallible;
use std::fmt::Debug;
use std::future::Future;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::pin::Pin;
use std::sync::Mutex;

use executor::block_on;
use quorel::quorel;

// ---- provided methods require `Sync` ---------------------------------------

#[quorel]
trait Count {
    fn count(&self) -> u32;

    async fn twice(&self) -> u32 {
        self.count() * 2
    }
}

#[quorel]
trait SyncCount: Sync {
    fn count(&self) -> u32;

    async fn twice(&self) -> u32 {
        self.count() * 2
    }
}

#[quorel(?Send)]
trait LocalCount {
    fn count(&self) -> u32;

    async fn twice(&self) -> u32 {
        self.count() * 2
    }
}

struct Fixed(u32);
struct Ticks(Cell<u32>);

impl Count for Fixed {
    fn count(&self) -> u32 {
        self.0
    }
}

impl SyncCount for Fixed {
    fn count(&self) -> u32 {
        self.0
    }
}

impl LocalCount for Ticks {
    fn count(&self) -> u32 {
        self.0.replace(self.0.get() + 1)
    }
}

async fn bounded<T: Count + Sync>(counter: &T) -> u32 {
    counter.twice().await
}

async fn by_supertrait<T: SyncCount>(counter: &T) -> u32 {
    counter.twice().await
}

async fn through_dyn(counter: &(dyn Count + Sync)) -> u32 {
    counter.twice().await
}

#[test]
fn a_sync_bound_or_supertrait_or_local_futures_let_provided_methods_be_called() {
    assert_eq!(block_on(bounded(&Fixed(2))), 4);
    assert_eq!(block_on(by_supertrait(&Fixed(3))), 6);
    assert_eq!(block_on(through_dyn(&Fixed(4))), 8);
    let ticks = Ticks(Cell::new(5));
    assert_eq!(block_on(ticks.twice()), 10);
    assert_eq!(block_on(ticks.twice()), 12);
}

// ---- a method taken as a value --------------------------------------------

#[quorel]
trait Get {
    async fn get(&self) -> u8;
}

struct Value(u8);

#[quorel]
impl Get for Value {
    async fn get(&self) -> u8 {
        self.0
    }
}

/// Its elided lifetimes are late-bound, unlike the method's.
fn get(value: &Value) -> Pin<Box<dyn Future<Output = u8> + Send + '_>> {
    value.get()
}

#[test]
fn a_function_of_ones_own_takes_borrows_of_any_scope() {
    let get_value = get;
    let outer = Value(1);
    let inner_sum = {
        let inner = Value(2);
        block_on(get_value(&inner))
    };
    assert_eq!(inner_sum + block_on(get_value(&outer)), 3);
}

// ---- the future is neither `Sync` nor `UnwindSafe` -------------------------

fn is_sync<T: Sync>(_: &T) {}

#[test]
fn assert_unwind_safe_and_a_mutex_stand_in_for_the_missing_traits() {
    let value = Value(7);
    let future = value.get();
    let held = Mutex::new(future);
    is_sync(&held);
    let future = held.into_inner().unwrap();
    assert_eq!(catch_unwind(AssertUnwindSafe(|| block_on(future))).ok(), Some(7));
}

// ---- `self` in the format string of another macro -------------------------

/// Hands its tokens on to `format!`: the string is its own argument.
macro_rules! describe {
    ($($args:tt)*) => {
        format!($($args)*)
    };
}

#[quorel]
trait Show {
    async fn show(self) -> String;
    async fn show_mut(&mut self) -> String;
}

#[derive(Debug)]
struct Point(u8);

#[quorel]
impl Show for Point {
    async fn show(self) -> String {
        describe!("{:?}", self)
    }

    async fn show_mut(&mut self) -> String {
        self.0 += 1;
        format!("{self:?} {}", describe!("{:?}", self))
    }
}

#[test]
fn self_as_another_macros_argument_works_where_a_captured_self_does_not() {
    assert_eq!(block_on(Point(1).show_mut()), "Point(2) Point(2)");
    assert_eq!(block_on(Point(1).show()), "Point(1)");
}

// ---- `self` inside macro calls ----------------------------------------------

macro_rules! receiver_or_expression {
    (self) => {
        "the token self"
    };
    ($other:expr) => {
        "an expression"
    };
}

#[quorel]
trait Macros {
    async fn token_text(&self) -> &'static str;
    async fn matched_arm(&self) -> &'static str;
    async fn assertion(&self);
}

struct Checked(bool);

#[quorel]
impl Macros for Checked {
    async fn token_text(&self) -> &'static str {
        stringify!(self)
    }

    async fn matched_arm(&self) -> &'static str {
        receiver_or_expression!(self)
    }

    async fn assertion(&self) {
        assert!(self.0);
    }
}

#[test]
fn self_in_macro_calls_is_the_renamed_receiver() {
    assert_eq!(block_on(Checked(true).token_text()), "__self");
    assert_eq!(block_on(Checked(true).matched_arm()), "an expression");

    let panic = std::panic::catch_unwind(|| block_on(Checked(false).assertion()))
        .expect_err("the assertion fails");
    let message = panic.downcast_ref::<&str>().copied().unwrap_or_default();
    assert_eq!(message, "assertion failed: __self.0");
}

// ---- a trait's type parameter in a generic impl ---------------------------

#[quorel]
trait Sink<T> {
    async fn put(&self, item: T) -> usize;
}

struct Counter;

#[quorel]
impl<T: Send + 'static> Sink<T> for Counter {
    async fn put(&self, item: T) -> usize {
        drop(item);
        1
    }
}

#[test]
fn a_static_bound_lets_a_generic_impl_hold_the_trait_parameter() {
    assert_eq!(block_on(Sink::<String>::put(&Counter, "item".into())), 1);
}

// ---- function types with borrowed arguments ------------------------------

#[quorel]
trait Apply {
    async fn apply(&self, f: for<'a> fn(&'a str) -> usize) -> usize;
    async fn apply_dyn(&self, f: &(dyn for<'a> Fn(&'a str) -> usize + Sync)) -> usize;
}

struct Local;

#[quorel]
impl Apply for Local {
    async fn apply(&self, f: for<'a> fn(&'a str) -> usize) -> usize {
        let text = String::from("local");
        f(&text)
    }

    async fn apply_dyn(&self, f: &(dyn for<'a> Fn(&'a str) -> usize + Sync)) -> usize {
        let text = String::from("local");
        f(&text)
    }
}

#[test]
fn written_out_higher_ranked_function_types_accept_local_borrows() {
    assert_eq!(block_on(Local.apply(str::len)), 5);
    assert_eq!(block_on(Local.apply_dyn(&|s: &str| s.len() * 2)), 10);
}

// ---- a method that never returns ----------------------------------------

#[quorel]
trait Server {
    async fn serve(&self) -> Infallible;
}

struct Forever;

#[quorel]
impl Server for Forever {
    async fn serve(&self) -> Infallible {
        loop {
            std::future::pending::<()>().await;
        }
    }
}

#[test]
fn an_uninhabited_output_stands_for_never_returning() {
    fn assert_future<T: Debug>(_: &dyn std::future::Future<Output = T>) {}
    let server: Box<dyn Server> = Box::new(Forever);
    assert_future(&server.serve());
}

// ---- lints allowed on the rewritten methods --------------------------------

#[quorel]
trait Lookup {
    async fn first_word(&self, text: &str) -> usize;
}

struct Words;

#[quorel]
#[deny(mismatched_lifetime_syntaxes)]
impl Lookup for Words {
    async fn first_word(&self, text: &str) -> usize {
        // Denied on this impl, yet accepted here: the method's own lint
        // allow-list covers its body.
        fn first<'a>(text: &'a str) -> &str {
            text.split(' ').next().unwrap_or(text)
        }
        first(text).len()
    }
}

#[test]
fn the_allowed_lints_are_also_allowed_in_the_body() {
    assert_eq!(block_on(Words.first_word("async trait")), 5);
}

// Each of these lints fires on the same methods written as native `async
// fn`s; on the rewritten ones it finds nothing, so the denials compile.
#[quorel]
#[deny(single_use_lifetimes, unused_lifetimes)]
trait Quiet {
    async fn take(self) -> u8;
    async fn pick<'a>(&self, x: &'a u8) -> u8;
    async fn unused<'b>(&self) -> u8;
}

#[quorel]
#[deny(unused_mut, single_use_lifetimes, unused_lifetimes)]
impl Quiet for Value {
    async fn take(mut self) -> u8 {
        self.0
    }

    async fn pick<'a>(&self, x: &'a u8) -> u8 {
        *x + self.0
    }

    async fn unused<'b>(&self) -> u8 {
        self.0
    }
}

#[test]
fn lints_that_fire_on_native_async_fns_are_silent() {
    assert_eq!(block_on(Value(1).pick(&2)), 3);
    assert_eq!(block_on(Value(4).unused()) + block_on(Value(5).take()), 9);
}
