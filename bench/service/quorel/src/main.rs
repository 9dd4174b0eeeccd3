use std::collections::HashMap;

use tokio::sync::Mutex;

#[path = "../../handlers.rs"]
mod handlers;

#[quorel::quorel]
pub trait Storage: Send + Sync {
    async fn get(&self, key: &str) -> Option<String>;
    async fn put(&self, key: String, value: String) -> Option<String>;
}

#[derive(Default)]
pub struct Memory {
    items: Mutex<HashMap<String, String>>,
}

#[quorel::quorel]
impl Storage for Memory {
    async fn get(&self, key: &str) -> Option<String> {
        self.items.lock().await.get(key).cloned()
    }

    async fn put(&self, key: String, value: String) -> Option<String> {
        self.items.lock().await.insert(key, value)
    }
}

fn main() -> std::io::Result<()> {
    handlers::main()
}
