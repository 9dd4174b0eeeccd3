fn f((a, ref mut b @ 1..=3, ..): (u8, u8), S { x, y: [c, d @ .., e], .. }: S, &&(mut g): &&u8) { match z { A | B if q => {} C::<T>(..) => {} _ => () } }
