// The attribute takes nothing or exactly `?Send`; everything else is refused
// with one message at the attribute.
use quorel::quorel;

#[quorel(Send)]
pub trait PlainSend {}

#[quorel(?Sync)]
pub trait OtherBound {}

#[quorel(?Send,)]
pub trait TrailingComma {}

#[quorel(?Send ?Send)]
pub trait Twice {}
