// Items the stable compiler refuses on its own pass through the macro
// untouched: the compiler's message is the only one.
use quorel::quorel;

#[quorel]
pub trait Alias = Send + Sync;
