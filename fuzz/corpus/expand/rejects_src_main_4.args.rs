(?Send,) trait TrailingComma {}
