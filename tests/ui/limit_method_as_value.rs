// The generated lifetimes are named in the where clause, so they are
// early-bound: a method taken as a value has one lifetime for all its calls,
// and borrows of different scopes do not fit it. (A native `async fn` taken
// the same way accepts both.)
use quorel::quorel;

#[quorel]
pub trait Get {
    async fn get(&self) -> u8;
}

pub struct Value(pub u8);

#[quorel]
impl Get for Value {
    async fn get(&self) -> u8 {
        self.0
    }
}

pub fn both_scopes() {
    let get = <Value as Get>::get;
    let outer = Value(1);
    {
        let inner = Value(2);
        drop(get(&inner));
    }
    drop(get(&outer));
}
