struct NotATraitOrImpl;
