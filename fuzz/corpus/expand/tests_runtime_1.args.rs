() impl Greeter for English {
    async fn name(&self) -> String {
        "world".to_owned()
    }
}
