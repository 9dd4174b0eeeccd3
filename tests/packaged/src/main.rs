//! A program written against the published package: a `Send` trait behind
//! `Box<dyn _>` and a `?Send` one holding an `Rc`.

use quorel::quorel;
use std::cell::RefCell;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};

#[quorel]
trait Greeter: Send + Sync {
    async fn greet(&self, name: &str) -> String;
}

struct Hello;

#[quorel]
impl Greeter for Hello {
    async fn greet(&self, name: &str) -> String {
        format!("hello, {}", name)
    }
}

#[quorel(?Send)]
trait Counter {
    async fn bump(&self) -> u32;
}

struct Shared(Rc<RefCell<u32>>);

#[quorel(?Send)]
impl Counter for Shared {
    async fn bump(&self) -> u32 {
        *self.0.borrow_mut() += 1;
        *self.0.borrow()
    }
}

struct Noop;

impl Wake for Noop {
    fn wake(self: Arc<Self>) {}
}

fn block_on<T>(mut future: Pin<Box<dyn Future<Output = T> + '_>>) -> T {
    let waker = Waker::from(Arc::new(Noop));
    let mut cx = Context::from_waker(&waker);
    loop {
        if let Poll::Ready(value) = future.as_mut().poll(&mut cx) {
            return value;
        }
    }
}

fn main() {
    let greeters: Vec<Box<dyn Greeter>> = vec![Box::new(Hello)];
    assert_eq!(block_on(greeters[0].greet("package")), "hello, package");
    let counter: Box<dyn Counter> = Box::new(Shared(Rc::new(RefCell::new(0))));
    block_on(counter.bump());
    assert_eq!(block_on(counter.bump()), 2);
    println!("packaged quorel works");
}
