() impl Greeter for Named {
    async fn name(&self) -> String {
        self.0.clone()
    }

    async fn greet(&self, greeting: &str) -> String {
        format!("{greeting} {}", self.name().await)
    }
}
