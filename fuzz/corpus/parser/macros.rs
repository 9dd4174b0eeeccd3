macro_rules! m { ($x:expr) => { $x } } fn f() { m!(1); m![2]; m! { 3 } } m!(item);
