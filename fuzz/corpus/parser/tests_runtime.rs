//! Traits rewritten by `#[quorel]`, used the way users use them, and run.

#[path = "support/executor.rs"]
mod executor;

use std::cell::RefCell;
use std::collections::HashMap;
use std::fmt::Display;
use std::rc::Rc;
use std::sync::{Arc, Mutex};

use executor::block_on;
use quorel::quorel;

fn assert_send<T: Send>(_: &T) {}

// ---- dyn dispatch, default methods calling required ones -------------------

#[quorel]
trait Greeter: Send + Sync {
    async fn name(&self) -> String;

    async fn greet(&self, greeting: &str) -> String {
        format!("{greeting}, {}!", self.name().await)
    }
}

struct English;
struct Named(String);

#[quorel]
impl Greeter for English {
    async fn name(&self) -> String {
        "world".to_owned()
    }
}

#[quorel]
impl Greeter for Named {
    async fn name(&self) -> String {
        self.0.clone()
    }

    async fn greet(&self, greeting: &str) -> String {
        format!("{greeting} {}", self.name().await)
    }
}

#[test]
fn box_and_arc_dyn_dispatch() {
    let boxed: Vec<Box<dyn Greeter>> = vec![Box::new(English), Box::new(Named("Ada".into()))];
    let out: Vec<String> = boxed.iter().map(|g| block_on(g.greet("Hello"))).collect();
    assert_eq!(out, ["Hello, world!", "Hello Ada"]);

    let shared: Arc<dyn Greeter> = Arc::new(English);
    let future = shared.greet("Hi");
    assert_send(&future);
    assert_eq!(block_on(future), "Hi, world!");
}

// ---- generics, where clauses, lifetimes, impl Trait arguments --------------

#[quorel]
trait Render<'t> {
    async fn render<T: Display + Sync>(&self, items: &[T], sep: &'t str) -> String
    where
        T: Clone;
    async fn show(&self, item: impl Display + Send) -> String;
    async fn pick<'a>(&self, a: &'a str, b: &'a str) -> usize;
}

struct Renderer;

#[quorel]
impl<'t> Render<'t> for Renderer {
    async fn render<T: Display + Sync>(&self, items: &[T], sep: &'t str) -> String
    where
        T: Clone,
    {
        let parts: Vec<String> = items.iter().map(|i| i.to_string()).collect();
        parts.join(sep)
    }

    async fn show(&self, item: impl Display + Send) -> String {
        format!("<{item}>")
    }

    async fn pick<'a>(&self, a: &'a str, b: &'a str) -> usize {
        a.len().max(b.len())
    }
}

#[test]
fn generics_lifetimes_and_impl_trait() {
    let r = Renderer;
    let sep = String::from(", ");
    assert_eq!(block_on(r.render(&[1, 2, 3], &sep)), "1, 2, 3");
    assert_eq!(block_on(r.show(7)), "<7>");
    assert_eq!(block_on(r.pick("ab", "abc")), 3);
}

// ---- patterns, mut bindings, cfg on arguments -----------------------------

struct Point {
    x: i32,
    y: i32,
}

#[quorel]
trait Patterns {
    async fn sum(&self, pair: (i32, i32), point: Point, ignored: u8) -> i32;
}

struct P;

#[quorel]
impl Patterns for P {
    async fn sum(&self, (a, mut b): (i32, i32), Point { x, y }: Point, _: u8) -> i32 {
        b += 1;
        a + b + x + y
    }
}

#[quorel]
trait Counter {
    async fn bump(&mut self, mut by: u32, #[cfg(any())] never: u8) -> u32;
}

struct Count(u32);

#[quorel]
impl Counter for Count {
    async fn bump(&mut self, mut by: u32, #[cfg(any())] never: u8) -> u32 {
        by *= 2;
        self.0 += by;
        self.0
    }
}

#[test]
fn patterns_and_mut_bindings() {
    assert_eq!(block_on(P.sum((1, 2), Point { x: 10, y: 20 }, 0)), 34);
    let mut c = Count(1);
    assert_eq!(block_on(c.bump(3)), 7);
    assert_eq!(block_on(c.bump(1)), 9);
}

// ---- ?Send futures holding an Rc -------------------------------------------

#[quorel(?Send)]
trait Local {
    async fn push(&self, value: u32) -> usize;
}

struct Log(Rc<RefCell<Vec<u32>>>);

#[quorel(?Send)]
impl Local for Log {
    async fn push(&self, value: u32) -> usize {
        let shared = Rc::clone(&self.0);
        async {}.await;
        shared.borrow_mut().push(value);
        let len = shared.borrow().len();
        len
    }
}

#[test]
fn non_send_futures() {
    let log: Box<dyn Local> = Box::new(Log(Rc::default()));
    assert_eq!(block_on(log.push(1)), 1);
    assert_eq!(block_on(log.push(2)), 2);
}

// ---- Self, associated types and constants, unsafe traits -------------------

#[quorel]
unsafe trait Factory: Sized + Send + Sync {
    type Output: Send;
    const BASE: u32;
    async fn make(n: u32) -> Self;
    async fn output(self) -> Self::Output;
    async fn twice() -> (Self, Self) {
        (
            Self::make(Self::BASE).await,
            Self::make(Self::BASE * 2).await,
        )
    }
}

#[derive(Debug, PartialEq)]
struct Widget(u32);

#[quorel]
unsafe impl Factory for Widget {
    type Output = String;
    const BASE: u32 = 5;

    async fn make(n: u32) -> Self {
        Self(n)
    }

    async fn output(self) -> Self::Output {
        format!("widget {}", self.0)
    }
}

#[test]
fn self_associated_items_and_unsafe() {
    assert_eq!(block_on(Widget::twice()), (Widget(5), Widget(10)));
    assert_eq!(block_on(Widget(3).output()), "widget 3");
}

// ---- self inside macros, nested fns, recursion through dyn -----------------

#[quorel]
trait Tree: Send + Sync {
    async fn total(&self) -> u64;
}

struct Node {
    value: u64,
    children: Vec<Box<dyn Tree>>,
}

#[quorel]
impl Tree for Node {
    async fn total(&self) -> u64 {
        let mut sum = self.value;
        for child in &self.children {
            sum += child.total().await;
        }
        sum
    }
}

struct Bag {
    items: Vec<u64>,
    seen: Mutex<HashMap<String, u64>>,
}

#[quorel]
impl Tree for Bag {
    async fn total(&self) -> u64 {
        macro_rules! first {
            () => {
                self.items[0]
            };
        }
        fn helper(items: &[u64]) -> u64 {
            struct Local(u64);
            impl Local {
                fn get(&self) -> u64 {
                    self.0
                }
            }
            Local(items.iter().sum()).get()
        }
        let copied = vec![self.items.len() as u64, first!()];
        let text = format!("{}-{}", self.items.len(), copied[1]);
        println!("{} items: {:?}", self.items.len(), self.items);
        self.seen.lock().unwrap().insert(text, copied[0]);
        helper(&self.items) + copied.iter().sum::<u64>()
    }
}

#[test]
fn macros_nested_items_and_recursion() {
    let bag = Bag {
        items: vec![4, 6],
        seen: Mutex::default(),
    };
    let tree = Node {
        value: 1,
        children: vec![
            Box::new(Node {
                value: 2,
                children: vec![],
            }),
            Box::new(bag),
        ],
    };
    // 1 + 2 + (10 + 2 + 4)
    assert_eq!(block_on(tree.total()), 19);
}

// ---- body-less impl fns and no-async items pass through ---------------------

#[quorel]
trait Plain {
    const N: u8;
    fn sync_method(&self) -> u8 {
        Self::N
    }
    async fn value(&self) -> u8;
}

struct Seven;

#[quorel]
impl Plain for Seven {
    const N: u8 = 7;
    async fn value(&self) -> u8 {
        self.sync_method()
    }
}

#[test]
fn items_without_async_pass_through() {
    assert_eq!(block_on(Seven.value()), 7);
    assert_eq!(Seven.sync_method(), 7);
}
