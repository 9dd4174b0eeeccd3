// Type errors inside rewritten async fns must point at the user's tokens.
use quorel::quorel;

#[quorel]
trait Store {
    async fn get(&self, key: u32) -> u32;

    async fn get_twice(&self, key: u32) -> u32 {
        self.get(key).await + "one"
    }
}

struct Memory;

#[quorel]
impl Store for Memory {
    async fn get(&self, key: u32) -> u32 {
        let doubled: u64 = key * 2;
        doubled
    }
}

fn main() {}
