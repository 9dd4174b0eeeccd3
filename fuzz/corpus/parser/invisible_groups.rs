$(pub) struct S { $(pub(crate)) a: $(Vec<$(u8)>), b: $(a::b) }
impl $(Tr) for $(S) {
    fn f(&self) -> $(a::b) { $(x + 1) * 2 }
}
fn g<T: $(Clone) + $(for<'a> Fn(&'a u8))>(x: $(Option<T>)) where $(T): Copy {
    let $(y) = x;
    $(m!());
    f::<$(Vec<u8>), $(N)>($(&x));
}
$(pub struct P;)
$(pub fn h() {})
trait Old { fn f($(u8), $(&str)); }
