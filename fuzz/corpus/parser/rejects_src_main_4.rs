trait TrailingComma {}
