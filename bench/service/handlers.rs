//! The service around the storage, the same for both builds (only the
//! `Storage` trait and its implementation differ): a line protocol over TCP,
//! `GET key` and `PUT key value`, one handler each, and a client in `main`
//! that talks to it once.

use std::sync::Arc;
use std::time::Duration;

use tokio::io::{AsyncBufReadExt, AsyncWriteExt, BufReader};
use tokio::net::{TcpListener, TcpStream};

use crate::{Memory, Storage};

/// Stores `value` under `key`, answering with what it replaced.
pub async fn put(storage: Arc<dyn Storage>, key: &str, value: &str) -> String {
    match storage.put(key.to_string(), value.to_string()).await {
        Some(old) => format!("replaced {}={}", key, old),
        None => format!("stored {}", key),
    }
}

/// Reads `key`, giving up after a second.
pub async fn get(storage: Arc<dyn Storage>, key: &str) -> String {
    match tokio::time::timeout(Duration::from_secs(1), storage.get(key)).await {
        Ok(Some(value)) => format!("{}={}", key, value),
        Ok(None) => format!("{} not found", key),
        Err(_) => format!("{} timed out", key),
    }
}

async fn serve(storage: Arc<dyn Storage>, stream: TcpStream) -> std::io::Result<()> {
    let (read, mut write) = stream.into_split();
    let mut lines = BufReader::new(read).lines();
    while let Some(line) = lines.next_line().await? {
        let words: Vec<&str> = line.split_whitespace().collect();
        let answer = match words.as_slice() {
            ["GET", key] => get(storage.clone(), key).await,
            ["PUT", key, value] => put(storage.clone(), key, value).await,
            _ => format!("bad request: {}", line),
        };
        write.write_all(format!("{}\n", answer).as_bytes()).await?;
    }
    Ok(())
}

#[tokio::main]
pub async fn main() -> std::io::Result<()> {
    let storage: Arc<dyn Storage> = Arc::new(Memory::default());
    let listener = TcpListener::bind("127.0.0.1:0").await?;
    let address = listener.local_addr()?;
    tokio::spawn(async move {
        while let Ok((stream, _)) = listener.accept().await {
            tokio::spawn(serve(storage.clone(), stream));
        }
    });
    let (read, mut write) = TcpStream::connect(address).await?.into_split();
    write
        .write_all(b"PUT answer 42\nGET answer\nPUT answer 43\nGET question\n")
        .await?;
    write.shutdown().await?;
    let mut lines = BufReader::new(read).lines();
    while let Some(line) = lines.next_line().await? {
        println!("{}", line);
    }
    Ok(())
}
