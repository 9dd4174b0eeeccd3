// The boxed future is `dyn Future + Send`: neither `Sync` nor `UnwindSafe`,
// whatever it holds.
use std::panic::UnwindSafe;

use quorel::quorel;

#[quorel]
pub trait Get {
    async fn get(&self) -> u8;
}

fn is_sync<T: Sync>(_: &T) {}
fn is_unwind_safe<T: UnwindSafe>(_: &T) {}

pub fn check(store: &dyn Get) {
    let future = store.get();
    is_sync(&future);
    is_unwind_safe(&future);
}
