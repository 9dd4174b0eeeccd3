(?Send) struct S; #[quorel] enum E {} impl X { async fn f(&self) {} } trait
