impl Patterns for P {
    async fn sum(&self, (a, mut b): (i32, i32), Point { x, y }: Point, _: u8) -> i32 {
        b += 1;
        a + b + x + y
    }
}
