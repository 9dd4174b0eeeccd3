// `self` named inside the format string of a macro of the user's own is not
// a token the attribute renames: it names the receiver that the future has
// already moved. `show!("{:?}", self)` works.
use quorel::quorel;

macro_rules! show {
    ($($format:tt)*) => {
        format!($($format)*)
    };
}

#[quorel]
pub trait Show {
    async fn show(self) -> String;
    async fn show_mut(&mut self) -> String;
}

#[derive(Debug)]
pub struct Point(pub u8);

#[quorel]
impl Show for Point {
    async fn show(self) -> String {
        show!("{self:?}")
    }

    async fn show_mut(&mut self) -> String {
        show!("{self:?}")
    }
}
