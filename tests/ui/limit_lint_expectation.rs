// The lints allowed on a rewritten method are allowed in its body, so an
// expectation of one of them there is never fulfilled.
#![deny(unfulfilled_lint_expectations)]
use quorel::quorel;

#[quorel]
pub trait Lookup {
    async fn first_word(&self, text: &str) -> usize;
}

pub struct Words;

#[quorel]
impl Lookup for Words {
    #[expect(mismatched_lifetime_syntaxes)]
    async fn first_word(&self, text: &str) -> usize {
        fn first<'a>(text: &'a str) -> &str {
            text.split(' ').next().unwrap_or(text)
        }
        first(text).len()
    }
}
