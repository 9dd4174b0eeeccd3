unsafe impl Factory for Widget {
    type Output = String;
    const BASE: u32 = 5;

    async fn make(n: u32) -> Self {
        Self(n)
    }

    async fn output(self) -> Self::Output {
        format!("widget {}", self.0)
    }
}
