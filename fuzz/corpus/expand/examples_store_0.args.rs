() pub trait Store: Send + Sync {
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
