#[quorel]
trait Greeter: Send + Sync {
    async fn name(&self) -> String;

    async fn greet(&self, greeting: &str) -> String {
        format!("{greeting}, {}!", self.name().await)
    }
}
