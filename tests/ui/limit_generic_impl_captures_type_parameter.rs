// The future of a generic impl holds the trait's type parameter, so that
// parameter must outlive the future; `T: 'static` on the impl says so
// (rustc's suggested fix, a bound after the attribute, is not valid code).
use quorel::quorel;

#[quorel]
pub trait Sink<T> {
    async fn put(&self, item: T) -> usize;
}

pub struct Counter;

#[quorel]
impl<T: Send> Sink<T> for Counter {
    async fn put(&self, item: T) -> usize {
        drop(item);
        1
    }
}
