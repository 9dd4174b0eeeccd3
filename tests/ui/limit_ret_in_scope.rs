// The body's value is bound to `__ret`, so a constant of that name in scope
// turns the binding into a pattern.
use quorel::quorel;

const __ret: u8 = 0;

#[quorel]
pub trait Store {
    async fn get(&self) -> u8;
}

pub struct Memory;

#[quorel]
impl Store for Memory {
    async fn get(&self) -> u8 {
        1
    }
}
