// An owned argument where the trait borrows: the impl's method has one
// named lifetime fewer, which rustc reports before the type mismatch.
use quorel::quorel;

#[quorel]
pub trait Store {
    async fn get(&self, key: &str) -> u32;
}

pub struct Memory;

#[quorel]
impl Store for Memory {
    async fn get(&self, key: String) -> u32 {
        key.len() as u32
    }
}
