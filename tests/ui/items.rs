// Only traits and trait impls are accepted; the message names what could
// have come at the first token that is not one.
use quorel::quorel;

#[quorel]
struct NotATrait;

#[quorel]
unsafe fn not_an_item_kind() {}

#[quorel]
pub struct PublicButNotATrait;

#[quorel]
const NOT_A_TRAIT: u8 = 0;

#[quorel]
enum NotATraitEither {}

#[quorel]
pub fn public_but_not_a_trait_either() {}

pub struct Inherent;

#[quorel]
impl Inherent {}
