// Clippy on rewritten bodies: `needless_return` and `needless_lifetimes`,
// which fire on the same methods written as native `async fn`s, find
// nothing, and the restriction lint `implicit_return` fires at every
// `async`, where the user has nothing to change.
#![deny(clippy::needless_return, clippy::needless_lifetimes, clippy::implicit_return)]
use quorel::quorel;

#[quorel]
pub trait Take {
    async fn early(&self) -> u8;
    async fn pick<'a>(&self, x: &'a u8) -> u8;
}

pub struct Value(pub u8);

#[quorel]
impl Take for Value {
    async fn early(&self) -> u8 {
        return self.0;
    }

    async fn pick<'a>(&self, x: &'a u8) -> u8 {
        return *x;
    }
}
