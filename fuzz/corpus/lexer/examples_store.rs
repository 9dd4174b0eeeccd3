//! A storage backend behind `Box<dyn Store>`: one kept in memory, one that
//! writes a file per key into a directory.

#[path = "support/executor.rs"]
mod executor;

use std::collections::HashMap;
use std::io;
use std::path::PathBuf;
use std::sync::Mutex;

use quorel::quorel;

#[quorel]
pub trait Store: Send + Sync {
    async fn get(&self, key: &str) -> io::Result<Option<String>>;
    async fn put(&self, key: &str, value: String) -> io::Result<()>;
    async fn delete(&self, key: &str) -> io::Result<bool>;

    /// Reads a counter, adds `by` and stores it again.
    async fn increment(&self, key: &str, by: u64) -> io::Result<u64> {
        let current = match self.get(key).await? {
            Some(text) => text
                .parse::<u64>()
                .map_err(|e| io::Error::new(io::ErrorKind::InvalidData, e))?,
            None => 0,
        };
        let next = current + by;
        self.put(key, next.to_string()).await?;
        Ok(next)
    }
}

#[derive(Default)]
pub struct MemoryStore {
    map: Mutex<HashMap<String, String>>,
}

#[quorel]
impl Store for MemoryStore {
    async fn get(&self, key: &str) -> io::Result<Option<String>> {
        Ok(self.map.lock().unwrap().get(key).cloned())
    }

    async fn put(&self, key: &str, value: String) -> io::Result<()> {
        self.map.lock().unwrap().insert(key.to_owned(), value);
        Ok(())
    }

    async fn delete(&self, key: &str) -> io::Result<bool> {
        Ok(self.map.lock().unwrap().remove(key).is_some())
    }
}

pub struct FileStore {
    dir: PathBuf,
}

impl FileStore {
    pub fn new(dir: PathBuf) -> io::Result<Self> {
        std::fs::create_dir_all(&dir)?;
        Ok(FileStore { dir })
    }

    fn path(&self, key: &str) -> io::Result<PathBuf> {
        // Keys name files: keep them to one plain path component.
        let plain = !key.is_empty()
            && key
                .chars()
                .all(|c| c.is_ascii_alphanumeric() || c == '-' || c == '_');
        if !plain {
            return Err(io::Error::new(
                io::ErrorKind::InvalidInput,
                format!("invalid key {key:?}"),
            ));
        }
        Ok(self.dir.join(key))
    }
}

#[quorel]
impl Store for FileStore {
    async fn get(&self, key: &str) -> io::Result<Option<String>> {
        match std::fs::read_to_string(self.path(key)?) {
            Ok(text) => Ok(Some(text)),
            Err(e) if e.kind() == io::ErrorKind::NotFound => Ok(None),
            Err(e) => Err(e),
        }
    }

    async fn put(&self, key: &str, value: String) -> io::Result<()> {
        std::fs::write(self.path(key)?, value)
    }

    async fn delete(&self, key: &str) -> io::Result<bool> {
        match std::fs::remove_file(self.path(key)?) {
            Ok(()) => Ok(true),
            Err(e) if e.kind() == io::ErrorKind::NotFound => Ok(false),
            Err(e) => Err(e),
        }
    }
}

async fn exercise(name: &str, store: &dyn Store) -> io::Result<()> {
    store.put("greeting", "hello".to_owned()).await?;
    let greeting = store.get("greeting").await?;
    for _ in 0..3 {
        store.increment("visits", 2).await?;
    }
    let visits = store.get("visits").await?;
    let deleted = store.delete("greeting").await?;
    println!(
        "{name:>6}: greeting={greeting:?} visits={visits:?} deleted={deleted} after={:?}",
        store.get("greeting").await?
    );
    Ok(())
}

fn main() -> io::Result<()> {
    let dir = std::env::temp_dir().join(format!("quorel-store-{}", std::process::id()));
    let stores: Vec<(&str, Box<dyn Store>)> = vec![
        ("memory", Box::new(MemoryStore::default())),
        ("file", Box::new(FileStore::new(dir.clone())?)),
    ];
    for (name, store) in &stores {
        executor::block_on(exercise(name, store.as_ref()))?;
    }
    let escape = executor::block_on(stores[1].1.get("../escape"));
    println!("  file: key \"../escape\" refused: {}", escape.is_err());
    std::fs::remove_dir_all(&dir)?;
    Ok(())
}
