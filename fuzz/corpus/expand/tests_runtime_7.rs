#[quorel]
trait Counter {
    async fn bump(&mut self, mut by: u32, #[cfg(any())] never: u8) -> u32;
}
