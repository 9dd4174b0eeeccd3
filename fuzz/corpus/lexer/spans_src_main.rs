// Type errors inside annotated items must point at the user's tokens.
use quorel::quorel;

#[quorel]
trait Shape {
    fn sides(&self) -> u32 {
        "four"
    }
}

struct Square;

#[quorel]
impl Shape for Square {
    fn sides(&self) -> u32 {
        let count: u8 = 'x';
        4
    }
}

fn main() {}
