() impl<'t> Render<'t> for Renderer {
    async fn render<T: Display + Sync>(&self, items: &[T], sep: &'t str) -> String
    where
        T: Clone,
    {
        let parts: Vec<String> = items.iter().map(|i| i.to_string()).collect();
        parts.join(sep)
    }

    async fn show(&self, item: impl Display + Send) -> String {
        format!("<{item}>")
    }

    async fn pick<'a>(&self, a: &'a str, b: &'a str) -> usize {
        a.len().max(b.len())
    }
}
