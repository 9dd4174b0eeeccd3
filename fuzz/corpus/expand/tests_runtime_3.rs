#[quorel]
trait Render<'t> {
    async fn render<T: Display + Sync>(&self, items: &[T], sep: &'t str) -> String
    where
        T: Clone;
    async fn show(&self, item: impl Display + Send) -> String;
    async fn pick<'a>(&self, a: &'a str, b: &'a str) -> usize;
}
