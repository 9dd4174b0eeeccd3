() impl Shape for Square {
    fn sides(&self) -> u32 {
        let count: u8 = 'x';
        4
    }
}
