// A lint raised on a parameter also covers the statement that moves the
// parameter into the future, so one of the clippy lints the rewritten
// method allows (here `shadow_same`) reports the generated `let value =
// value;`, code the user did not write. Raising it on the function or the
// module instead leaves the rewritten method's own allowance in force.
use quorel::quorel;

#[quorel]
pub trait Sink {
    async fn put(&self, value: u8) -> u8;
}

pub struct Keep;

#[quorel]
impl Sink for Keep {
    async fn put(&self, #[deny(clippy::shadow_same)] value: u8) -> u8 {
        value
    }
}

pub struct Quiet;

#[deny(clippy::shadow_same)]
#[quorel]
impl Sink for Quiet {
    async fn put(&self, value: u8) -> u8 {
        value
    }
}
