fn f() { let _ = 0x; let _ = 'ab'; let _ = "unterminated
