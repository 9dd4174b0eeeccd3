use std::collections::HashMap;
use std::future::Future;
use std::pin::Pin;

use tokio::sync::Mutex;

#[path = "../../handlers.rs"]
mod handlers;

type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

pub trait Storage: Send + Sync {
    fn get<'a>(&'a self, key: &'a str) -> BoxFuture<'a, Option<String>>;
    fn put(&self, key: String, value: String) -> BoxFuture<'_, Option<String>>;
}

#[derive(Default)]
pub struct Memory {
    items: Mutex<HashMap<String, String>>,
}

impl Storage for Memory {
    fn get<'a>(&'a self, key: &'a str) -> BoxFuture<'a, Option<String>> {
        Box::pin(async move { self.items.lock().await.get(key).cloned() })
    }

    fn put(&self, key: String, value: String) -> BoxFuture<'_, Option<String>> {
        Box::pin(async move { self.items.lock().await.insert(key, value) })
    }
}

fn main() -> std::io::Result<()> {
    handlers::main()
}
