// Items and arguments the attribute refuses, each with its own message.
use quorel::quorel;

#[quorel(Send)]
trait WrongArgument {}

#[quorel]
struct NotATraitOrImpl;

#[quorel]
unsafe fn not_an_item_kind() {}

struct Inherent;

#[quorel]
impl Inherent {}

#[quorel(?Send,)]
trait TrailingComma {}

fn main() {}
