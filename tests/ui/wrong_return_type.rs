// A body of the wrong type is reported at the user's expression, in a
// provided method and in an impl.
use quorel::quorel;

#[quorel]
pub trait Count {
    async fn count(&self) -> u32;

    async fn twice(&self) -> u64 {
        self.count().await * 2
    }
}

pub struct Many;

#[quorel]
impl Count for Many {
    async fn count(&self) -> u32 {
        "many"
    }
}
