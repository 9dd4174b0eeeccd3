// `self` named inside a format string is captured by the format macro, not
// written as a token, so it is not renamed: it names the receiver that the
// future has already moved. `format!("{:?}", self)` works.
use quorel::quorel;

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
        format!("{self:?}")
    }

    async fn show_mut(&mut self) -> String {
        format!("{self:?}")
    }
}
