#[quorel(Send)]
trait WrongArgument {}
