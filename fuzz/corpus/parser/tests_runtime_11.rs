unsafe trait Factory: Sized + Send + Sync {
    type Output: Send;
    const BASE: u32;
    async fn make(n: u32) -> Self;
    async fn output(self) -> Self::Output;
    async fn twice() -> (Self, Self) {
        (
            Self::make(Self::BASE).await,
            Self::make(Self::BASE * 2).await,
        )
    }
}
