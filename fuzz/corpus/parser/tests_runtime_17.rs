impl Plain for Seven {
    const N: u8 = 7;
    async fn value(&self) -> u8 {
        self.sync_method()
    }
}
