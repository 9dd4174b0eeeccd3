impl Handler for Router {
    async fn handle(&self, request: Request) -> Response {
        match self.routes.get(&request.path) {
            Some(handler) => handler.handle(request).await,
            None => Response {
                status: 404,
                body: format!("no route for {}", request.path),
            },
        }
    }
}
