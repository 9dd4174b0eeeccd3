// Both the argument and the item are wrong: only the argument is reported.
use quorel::quorel;

pub struct Inherent;

#[quorel(Send)]
impl Inherent {}
