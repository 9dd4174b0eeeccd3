// Inside a method body `self` is renamed in macro arguments too, so a
// `macro_rules!` arm that matches the token `self` no longer matches.
use quorel::quorel;

macro_rules! receiver {
    (self) => {
        1
    };
}

#[quorel]
pub trait Probe {
    async fn probe(&self) -> u8;
}

pub struct Probed;

#[quorel]
impl Probe for Probed {
    async fn probe(&self) -> u8 {
        receiver!(self)
    }
}
