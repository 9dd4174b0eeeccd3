impl Journal for Shared {
    async fn record(&self, line: &str) {
        let buffer = Rc::clone(&self.buffer);
        // The Rc lives across an await point: fine without Send.
        std::future::ready(()).await;
        buffer.borrow_mut().push(format!("{}: {line}", self.prefix));
    }

    async fn lines(&self) -> Vec<String> {
        self.buffer.borrow().clone()
    }
}
