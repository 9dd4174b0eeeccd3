trait Patterns {
    async fn sum(&self, pair: (i32, i32), point: Point, ignored: u8) -> i32;
}
