impl Handler for Hello {
    async fn handle(&self, request: Request) -> Response {
        let who = request.user.as_deref().unwrap_or("stranger");
        Response {
            status: 200,
            body: format!("hello, {who}"),
        }
    }
}
