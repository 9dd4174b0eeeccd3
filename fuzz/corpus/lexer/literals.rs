fn f() { let _ = (1u8, 0x_ff_i64, 0o7, 0b1_0, 1e10, 2.5E-3f32, 1., 'a', '\u{10FFFF}',
b'\x7f', "a\"b", r#"raw "str""#, br"x", b"\n", c"c", cr#"c"#, x.0.1, 'lt: loop {}); }
