#[quorel(?Send)]
impl Local for Log {
    async fn push(&self, value: u32) -> usize {
        let shared = Rc::clone(&self.0);
        async {}.await;
        shared.borrow_mut().push(value);
        let len = shared.borrow().len();
        len
    }
}
