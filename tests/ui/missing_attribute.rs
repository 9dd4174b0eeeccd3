// `#[quorel]` on only one side of a trait and its impl: the two signatures
// have different lifetime parameters, whichever side lacks the attribute.
use quorel::quorel;

pub trait Plain {
    async fn get(&self, key: &str) -> u32;
}

pub struct Memory;

#[quorel]
impl Plain for Memory {
    async fn get(&self, key: &str) -> u32 {
        key.len() as u32
    }
}

#[quorel]
pub trait Boxed {
    async fn get(&self, key: &str) -> u32;
}

impl Boxed for Memory {
    async fn get(&self, key: &str) -> u32 {
        key.len() as u32
    }
}
