#[quorel(?Send)]
trait Named {
    fn name(&self) -> String;
}
