trait WrongArgument {}
