() trait Tree: Send + Sync {
    async fn total(&self) -> u64;
}
