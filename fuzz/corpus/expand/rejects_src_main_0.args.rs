(Send) trait WrongArgument {}
