impl Handler for Counting {
    async fn handle(&self, request: Request) -> Response {
        let n = self.seen.fetch_add(1, Ordering::Relaxed) + 1;
        let mut response = self.inner.handle(request).await;
        response.body = format!("#{n} {}", response.body);
        response
    }
}
