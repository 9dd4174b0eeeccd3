// An elided lifetime inside a function type in an argument is named like
// every other, so the argument is no longer higher-ranked and cannot be
// called with a borrow of a local. `for<'a> fn(&'a str)` keeps it so.
use quorel::quorel;

#[quorel]
pub trait Apply {
    async fn apply(&self, f: fn(&str) -> usize) -> usize;
    async fn apply_dyn(&self, f: &(dyn Fn(&str) -> usize + Sync)) -> usize;
}

pub struct Local;

#[quorel]
impl Apply for Local {
    async fn apply(&self, f: fn(&str) -> usize) -> usize {
        let text = String::from("local");
        f(&text)
    }

    async fn apply_dyn(&self, f: &(dyn Fn(&str) -> usize + Sync)) -> usize {
        let text = String::from("local");
        f(&text)
    }
}
