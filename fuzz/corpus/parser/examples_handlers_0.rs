pub trait Handler: Send + Sync {
    async fn handle(&self, request: Request) -> Response;
}
