// Futures are `Send` unless the attribute says `?Send`: a non-`Send` value
// held across an await is reported in the user's body, and an impl must use
// the same flavour as its trait.
use std::rc::Rc;

use quorel::quorel;

#[quorel]
pub trait Shared {
    async fn value(&self) -> u8;
}

#[quorel(?Send)]
pub trait Local {
    async fn value(&self) -> u8;
}

pub struct Holder;

#[quorel]
impl Shared for Holder {
    async fn value(&self) -> u8 {
        let rc = Rc::new(1);
        std::future::ready(()).await;
        *rc
    }
}

#[quorel]
impl Local for Holder {
    async fn value(&self) -> u8 {
        1
    }
}
