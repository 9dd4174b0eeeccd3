#[quorel]
trait Store {
    async fn get(&self, key: u32) -> u32;

    async fn get_twice(&self, key: u32) -> u32 {
        self.get(key).await + "one"
    }
}
