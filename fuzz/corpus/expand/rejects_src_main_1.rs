#[quorel]
struct NotATraitOrImpl;
