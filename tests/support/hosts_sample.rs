//! Token shapes that a lexer can get wrong, inside annotated items: both
//! hosts must hand the core the same tokens for them. tests/hosts_agree.rs
//! expands this file with each host; it also builds as a library.
#![allow(dead_code, unused_variables, clippy::all)]

use quorel::quorel;

pub struct Wrapper<T>(pub T);

/// Outer doc with "quotes", an apostrophe's, a \ backslash, é and ☃.
#[quorel]
#[doc = r#"raw "doc" attribute"#]
pub trait Shapes<'a, T: Clone + Send + Sync + 'a, const N: usize>: Send + Sync {
    //! Inner doc comment.
    /** Block doc
     * over two lines */
    const LIMIT: i64 = -0x7f_i64 + 1_000 - 0b1010 + 0o17;
    type Item: ?Sized;

    async fn literals(&self) -> (f64, f32, u8, char, &'static str) {
        let bytes: &[u8] = b"\x00\n\"";
        let raw: &str = r##"a "# b"##;
        let byte = b'\'';
        let tuple = (1, 2).0.to_string();
        let range = 1..=N;
        (1.5e3 + 2E-2 + 3., 1f32, b'a', '\u{2603}', "tab\there")
    }

    async fn idents(&self, r#type: u8, r#async: &'a T) -> u8 {
        let r#match = r#type;
        'outer: loop {
            break 'outer r#match;
        }
    }

    async fn generics<U>(&self, items: Vec<Vec<U>>) -> Option<Box<dyn Fn(&U) -> bool + Send>>
    where
        U: PartialEq + Send + Sync + 'static,
        for<'b> &'b U: Send,
    {
        let _ = items.iter().map(|v| v.len()).collect::<Vec<_>>();
        let shifted = 1u32 << 3 >> 1;
        let compared = shifted >= 2 && shifted <= 8 || !(shifted != 4);
        None
    }

    async fn arrays(&self, grid: [[u8; 2]; N], slice: &mut [T]) -> usize {
        let _closure = |x: &mut u8, y: u8| -> u8 { *x += y; *x };
        let _ = matches!(grid.len(), 0 | 1..=3);
        grid.len() + slice.len()
    }

    /// The elided lifetime of the output is `self`'s, named by the macro.
    async fn name(&self, key: &str) -> &str {
        "shape"
    }

    fn not_async(&self) -> Wrapper<[u8; 4]> {
        Wrapper(*b"abcd")
    }
}

pub struct Impl;

#[quorel]
impl<'a> Shapes<'a, String, 3> for Impl {
    type Item = str;

    async fn idents(&self, r#type: u8, _: &'a String) -> u8 {
        r#type
    }

    async fn generics<U>(&self, _items: Vec<Vec<U>>) -> Option<Box<dyn Fn(&U) -> bool + Send>>
    where
        U: PartialEq + Send + Sync + 'static,
        for<'b> &'b U: Send,
    {
        Some(Box::new(|_| true))
    }

    async fn arrays(&self, grid: [[u8; 2]; 3], slice: &mut [String]) -> usize {
        #[allow(unused_mut)]
        let mut total = grid.iter().flatten().map(|&b| usize::from(b)).sum::<usize>();
        total + slice.len()
    }
}

#[quorel(?Send)]
pub(crate) unsafe trait Local {
    async fn by_value(self: Box<Self>, mut count: u32, (a, b): (u8, u8)) -> u32;
    async unsafe fn raw_parts(&mut self, ptr: *const u8) -> u8;
}

#[quorel(?Send)]
unsafe impl Local for Impl {
    async fn by_value(self: Box<Self>, mut count: u32, (a, b): (u8, u8)) -> u32 {
        count += u32::from(a) + u32::from(b);
        count
    }

    async unsafe fn raw_parts(&mut self, ptr: *const u8) -> u8 {
        *ptr
    }
}
