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
