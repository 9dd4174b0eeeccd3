//! `#[quorel(?Send)]`: single-threaded state in `Rc<RefCell<..>>`, which a
//! `Send` future could not hold.

#[path = "support/executor.rs"]
mod executor;

use std::cell::RefCell;
use std::rc::Rc;

use quorel::quorel;

#[quorel(?Send)]
pub trait Journal {
    async fn record(&self, line: &str);
    async fn lines(&self) -> Vec<String>;

    async fn record_all(&self, lines: &[&str]) -> usize {
        for line in lines {
            self.record(line).await;
        }
        self.lines().await.len()
    }
}

/// Shares one buffer between several journals on the same thread.
pub struct Shared {
    prefix: &'static str,
    buffer: Rc<RefCell<Vec<String>>>,
}

#[quorel(?Send)]
impl Journal for Shared {
    async fn record(&self, line: &str) {
        let buffer = Rc::clone(&self.buffer);
        // The Rc lives across an await point: fine without Send.
        std::future::ready(()).await;
        buffer.borrow_mut().push(format!("{}: {line}", self.prefix));
    }

    async fn lines(&self) -> Vec<String> {
        self.buffer.borrow().clone()
    }
}

fn main() {
    let buffer = Rc::new(RefCell::new(Vec::new()));
    let journals: Vec<Box<dyn Journal>> = vec![
        Box::new(Shared {
            prefix: "audit",
            buffer: Rc::clone(&buffer),
        }),
        Box::new(Shared {
            prefix: "debug",
            buffer: Rc::clone(&buffer),
        }),
    ];
    executor::block_on(async {
        journals[0].record_all(&["started", "loaded config"]).await;
        let total = journals[1].record_all(&["cache warm"]).await;
        println!("{total} lines in the shared journal:");
        for line in journals[0].lines().await {
            println!("  {line}");
        }
    });
}
