() impl Tree for Node {
    async fn total(&self) -> u64 {
        let mut sum = self.value;
        for child in &self.children {
            sum += child.total().await;
        }
        sum
    }
}
