#[quorel]
impl Tree for Bag {
    async fn total(&self) -> u64 {
        macro_rules! first {
            () => {
                self.items[0]
            };
        }
        fn helper(items: &[u64]) -> u64 {
            struct Local(u64);
            impl Local {
                fn get(&self) -> u64 {
                    self.0
                }
            }
            Local(items.iter().sum()).get()
        }
        let copied = vec![self.items.len() as u64, first!()];
        let text = format!("{}-{}", self.items.len(), copied[1]);
        println!("{} items: {:?}", self.items.len(), self.items);
        self.seen.lock().unwrap().insert(text, copied[0]);
        helper(&self.items) + copied.iter().sum::<u64>()
    }
}
