() struct NotATraitOrImpl;
