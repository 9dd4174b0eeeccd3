//! Parses the annotated item and prints it back: enough to pull in and
//! instantiate the parts of the stack every such macro uses.
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn passthrough(_args: TokenStream, input: TokenStream) -> TokenStream {
    let item = syn::parse_macro_input!(input as syn::Item);
    quote::quote!(#item).into()
}
