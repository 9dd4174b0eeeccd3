// Borrow errors on arguments point at the user's bindings and uses.
use quorel::quorel;

#[quorel]
pub trait Consume {
    async fn consume(&self, text: String) -> usize;
}

pub struct Eater;

#[quorel]
impl Consume for Eater {
    async fn consume(&self, text: String) -> usize {
        drop(text);
        text.len()
    }
}
