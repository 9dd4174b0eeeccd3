// Without the standard library's prelude there is no `Box` in scope; the
// crate must import it (`use alloc::boxed::Box;`).
#![no_std]
extern crate alloc;

use quorel::quorel;

#[quorel]
pub trait Store {
    async fn get(&self) -> u8;
}
