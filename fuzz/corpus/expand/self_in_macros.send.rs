(?Send) impl T for X { async fn f(&self, _: u8, (a, b): (u8, u8)) -> Self { let s = Self::new(); m!(self, Self); macro_rules! n { () => { self } } s } }
