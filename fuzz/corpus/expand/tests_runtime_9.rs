#[quorel(?Send)]
trait Local {
    async fn push(&self, value: u32) -> usize;
}
