fn f() { let x = a + b * -c as u8 .. !d && e || f?.g(h).await[i] <<= j; let y = |k| async move { k }; if let Some(l) = m else { return }; while n {} for o in p {} 'q: { break 'q r } }
