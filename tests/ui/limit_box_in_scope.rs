// The expansion names `Box` unqualified, so a user type of that name in
// scope takes the standard one's place.
use quorel::quorel;

pub struct Box<T>(T);

#[quorel]
pub trait Store {
    async fn get(&self) -> u8;
}
