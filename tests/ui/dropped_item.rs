// A refused item is not emitted, only the error that replaces it: the type
// error in its default body is never reported, while the one after it is.
// (A later use of the trait cannot show the drop: rustc reports no
// unresolved names once a `compile_error!` has fired, and stops before type
// checking.)
use quorel::quorel;

#[quorel(Sync)]
pub trait Store {
    fn get(&self) -> u32 {
        "never type-checked"
    }
}

pub fn checked() -> u32 {
    "type-checked"
}
