(?Send) trait T { async fn f(#[cfg(x)] mut a: u8, _: u16, [b, c]: [u8; 2], d: impl AsRef<str>, e: &mut dyn Fn(), ...); }
