// A provided `&self` method of a trait without a `Sync` supertrait requires
// `Self: Sync`, so that its future is `Send`: a generic caller must say so,
// and a type with a `Cell` field cannot call it, though it implements the
// trait.
use std::cell::Cell;

use quorel::quorel;

#[quorel]
pub trait Count {
    fn count(&self) -> u32;

    async fn twice(&self) -> u32 {
        self.count() * 2
    }
}

pub async fn generic<T: Count>(counter: &T) -> u32 {
    counter.twice().await
}

pub struct Ticks(pub Cell<u32>);

#[quorel]
impl Count for Ticks {
    fn count(&self) -> u32 {
        self.0.get()
    }
}

pub async fn ticks(ticks: &Ticks) -> u32 {
    ticks.twice().await
}
