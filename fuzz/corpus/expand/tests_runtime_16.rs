#[quorel]
trait Plain {
    const N: u8;
    fn sync_method(&self) -> u8 {
        Self::N
    }
    async fn value(&self) -> u8;
}
