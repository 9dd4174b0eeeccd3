// A pattern argument is passed through a generated binding that user code
// cannot see: naming it does not compile.
use quorel::quorel;

#[quorel]
pub trait Pairs {
    async fn sum((a, b): (u8, u8)) -> u8;
}

pub struct Adder;

#[quorel]
impl Pairs for Adder {
    async fn sum((a, b): (u8, u8)) -> u8 {
        a + b + __arg0.0
    }
}
