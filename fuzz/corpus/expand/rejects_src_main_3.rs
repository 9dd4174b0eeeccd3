#[quorel]
impl Inherent {}
