// Borrow errors on the receiver name it `__self`, at the user's `self`.
use quorel::quorel;

#[quorel]
pub trait Buffer {
    async fn swap_halves(&mut self);
}

pub struct Bytes(pub Vec<u8>);

#[quorel]
impl Buffer for Bytes {
    async fn swap_halves(&mut self) {
        let first = &mut self.0;
        let second = &mut self.0;
        std::mem::swap(first, second);
    }
}
