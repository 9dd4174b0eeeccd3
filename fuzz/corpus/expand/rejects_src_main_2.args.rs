() unsafe fn not_an_item_kind() {}
