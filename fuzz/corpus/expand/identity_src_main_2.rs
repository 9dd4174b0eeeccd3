#[quorel]
impl<'a> Shape<'a, u8> for Square {}
