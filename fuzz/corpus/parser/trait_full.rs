pub unsafe trait T<'a, U: 'a>: Send + Sync where U: Clone { const C: u8; type A: Iterator<Item = U>; fn f(&self); async fn g(&'a self, u: U) -> &'a U; async fn h(self: Box<Self>) -> impl Sized; }
