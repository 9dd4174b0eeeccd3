#[quorel(?Send,)]
trait TrailingComma {}
