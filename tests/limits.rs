//! What the limits listed in the README and the crate docs look like when a
//! program runs into them, and that the workarounds given there work. The
//! cases that do not compile are in tests/ui/limit_*.rs.

#[path = "../examples/support/executor.rs"]
mod executor;

use std::convert::Infallible;
use std::fmt::Debug;

use executor::block_on;
use quorel::quorel;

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
