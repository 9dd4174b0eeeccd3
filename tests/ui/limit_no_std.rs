// Without the standard library's prelude there is no `Box` in scope; the
// crate must import it (`use alloc::boxed::Box;`), as `imported` does.
#![no_std]
extern crate alloc;

use quorel::quorel;

#[quorel]
pub trait Store {
    async fn get(&self) -> u8;
}

// With the import, the same trait compiles.
pub mod imported {
    use alloc::boxed::Box;
    use quorel::quorel;

    #[quorel]
    pub trait Store {
        async fn get(&self) -> u8;
    }

    pub struct Fixed;

    #[quorel]
    impl Store for Fixed {
        async fn get(&self) -> u8 {
            1
        }
    }

    pub fn boxed() -> Box<dyn Store> {
        Box::new(Fixed)
    }
}
