#![allow(x)] #[cfg_attr(a, b = "c")] #[doc = "d"] pub(crate) struct S<'a, T: ?Sized + 'a, const N: usize = 3>(&'a T);
