#[quorel]
trait Shape {
    fn sides(&self) -> u32 {
        "four"
    }
}
