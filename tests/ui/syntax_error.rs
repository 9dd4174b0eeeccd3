// rustc reports its own parse errors first; the macro adds at most one
// message per item and does not crash on what it cannot read.
use quorel::quorel;

#[quorel]
pub trait Broken {
    async fn ok(&self) -> u8 {
        1
    }

    async fn missing_operand(&self) -> u8 {
        let x = 1 +;
        x
    }
}

pub struct S;

#[quorel]
impl Broken for S {
    async fn missing_operand(&self) -> u8 {
        match 1 {
            1 => 2
            _ => 3
        }
    }
}

#[quorel]
pub trait NoReturnType {
    async fn f(&self) -> ;
}
