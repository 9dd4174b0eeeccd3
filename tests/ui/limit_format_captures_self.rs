// `self` named inside the string given to a macro other than the standard
// formatting macros is not renamed, even where that macro hands the string
// on to `format!`: it names the receiver that the future has already moved.
// `describe!("{:?}", self)` works.
use quorel::quorel;

macro_rules! describe {
    ($($args:tt)*) => {
        format!($($args)*)
    };
}

#[quorel]
pub trait Show {
    async fn show(self) -> String;
    async fn show_mut(&mut self) -> String;
}

#[derive(Debug)]
pub struct Point(u8);

#[quorel]
impl Show for Point {
    async fn show(self) -> String {
        describe!("{self:?}")
    }

    async fn show_mut(&mut self) -> String {
        describe!("{self:?}")
    }
}
