impl Handler for RequireUser {
    async fn handle(&self, request: Request) -> Response {
        if request.user.is_none() {
            return Response {
                status: 401,
                body: "log in first".to_owned(),
            };
        }
        self.inner.handle(request).await
    }
}
