() impl Store for Memory {
    async fn get(&self, key: u32) -> u32 {
        let doubled: u64 = key * 2;
        doubled
    }
}
