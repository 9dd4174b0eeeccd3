pub trait Shape<'a, T: Copy + 'a> {
    const SIDES: u32 = 0x4;

    fn r#area(&self, scale: T) -> (T, &'a str, char, f64) {
        (scale, r#"raw "text""#, '\'', 1.5e3)
    }
}
