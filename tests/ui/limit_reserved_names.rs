// Names the expansion introduces: an argument or local called `__self` is
// shadowed by (or shadows) the renamed receiver, and a lifetime parameter
// `'life0` or `'quorel` clashes with the generated one.
use quorel::quorel;

#[quorel]
pub trait Names {
    async fn argument(&self, __self: u8) -> u8;
    async fn local(&self) -> u8;
    async fn life<'life0>(&self, x: &'life0 u8) -> u8;
    async fn bound<'quorel>(&self, x: &'quorel u8) -> u8;
}

pub struct Named(u8);

#[quorel]
impl Names for Named {
    async fn argument(&self, __self: u8) -> u8 {
        __self
    }

    async fn local(&self) -> u8 {
        let __self = 5u8;
        self.0 + __self
    }

    async fn life<'life0>(&self, x: &'life0 u8) -> u8 {
        *x
    }

    async fn bound<'quorel>(&self, x: &'quorel u8) -> u8 {
        *x
    }
}
