// The elided lifetimes become named ones (`'life0`, `'life1`); returning data
// of the wrong one is reported at the user's signature.
use quorel::quorel;

#[quorel]
pub trait Lookup {
    async fn get(&self, key: &str) -> &str;
}

pub struct Table(pub String);

#[quorel]
impl Lookup for Table {
    async fn get(&self, key: &str) -> &str {
        key
    }
}
