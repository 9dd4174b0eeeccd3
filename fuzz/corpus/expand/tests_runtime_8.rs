#[quorel]
impl Counter for Count {
    async fn bump(&mut self, mut by: u32, #[cfg(any())] never: u8) -> u32 {
        by *= 2;
        self.0 += by;
        self.0
    }
}
