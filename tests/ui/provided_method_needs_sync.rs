// A provided method borrowing `self` requires `Self: Sync` for its future to
// be `Send`; without `Sync` among the supertraits, `dyn Trait` cannot call it.
use quorel::quorel;

#[quorel]
pub trait Store {
    async fn get(&self, key: &str) -> u32;

    async fn get_twice(&self, key: &str) -> u32 {
        self.get(key).await * 2
    }
}

pub async fn twice(store: &dyn Store) -> u32 {
    store.get_twice("key").await
}
