// `!` becomes the future's `Output` type, where stable Rust does not accept
// it.
use quorel::quorel;

#[quorel]
pub trait Server {
    async fn serve(&self) -> !;
}
