(?Send) pub trait Journal {
    async fn record(&self, line: &str);
    async fn lines(&self) -> Vec<String>;

    async fn record_all(&self, lines: &[&str]) -> usize {
        for line in lines {
            self.record(line).await;
        }
        self.lines().await.len()
    }
}
