// The expansion names `Box` and `__ret` unqualified, so a user item of that
// name in scope takes their place.
use quorel::quorel;

pub mod own_box {
    use quorel::quorel;

    pub struct Box<T>(T);

    #[quorel]
    pub trait Store {
        async fn get(&self) -> u8;
    }
}

const __ret: u8 = 0;

#[quorel]
pub trait Store {
    async fn get(&self) -> u8;
}

pub struct Memory;

#[quorel]
impl Store for Memory {
    async fn get(&self) -> u8 {
        1
    }
}
