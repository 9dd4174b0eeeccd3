// A return type other than the trait's is reported at the attribute, whose
// span the rewritten signature carries; rustc's help proposes the future's
// type in place of the attribute.
use quorel::quorel;

#[quorel]
pub trait Store {
    async fn get(&self) -> u32;
}

pub struct Memory;

#[quorel]
impl Store for Memory {
    async fn get(&self) -> u64 {
        1
    }
}
