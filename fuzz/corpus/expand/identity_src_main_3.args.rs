(?Send) impl Named for Square {
    fn name(&self) -> String {
        let bytes = b"sq\x75are";
        String::from_utf8_lossy(bytes).into_owned()
    }
}
