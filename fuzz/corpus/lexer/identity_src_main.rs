// Traits and impls without async fns go through unchanged, whatever tokens
// they hold.
use quorel::quorel;

#[quorel]
pub trait Shape<'a, T: Copy + 'a> {
    const SIDES: u32 = 0x4;

    fn r#area(&self, scale: T) -> (T, &'a str, char, f64) {
        (scale, r#"raw "text""#, '\'', 1.5e3)
    }
}

#[quorel(?Send)]
trait Named {
    fn name(&self) -> String;
}

struct Square;

#[quorel]
impl<'a> Shape<'a, u8> for Square {}

#[quorel(?Send)]
impl Named for Square {
    fn name(&self) -> String {
        let bytes = b"sq\x75are";
        String::from_utf8_lossy(bytes).into_owned()
    }
}

fn main() {
    let named: &dyn Named = &Square;
    println!(
        "{} {} {:?}",
        named.name(),
        <Square as Shape<u8>>::SIDES,
        Square.r#area(2u8)
    );
}
