//! A small Rust lexer for comparing expansions token by token.
//!
//! Whitespace and ordinary comments are dropped; doc comments are kept as
//! tokens, and `desugar_doc_comments` turns them into the `#[doc = "..."]`
//! attributes the compiler hands to a proc macro. Punctuation comes one
//! character at a time, as in `proc_macro`, with `joint` set when the next
//! character is punctuation too; lifetimes stay one token.
#![allow(dead_code)]

use std::fmt;

#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Kind {
    Ident,
    Lifetime,
    Literal,
    Punct,
    Open,
    Close,
    /// `text` is the comment's content; `inner` tells `//!` from `///`.
    DocComment {
        inner: bool,
    },
}

#[derive(Clone, Debug)]
pub struct Token {
    pub kind: Kind,
    pub text: String,
    pub joint: bool,
    /// Byte offset in the lexed text.
    pub offset: usize,
}

impl Token {
    pub fn new(kind: Kind, text: &str) -> Token {
        Token {
            kind,
            text: text.to_owned(),
            joint: false,
            offset: 0,
        }
    }

    /// Same kind and text; spacing and position are not compared.
    pub fn same(&self, other: &Token) -> bool {
        self.kind == other.kind && self.text == other.text
    }
}

impl fmt::Display for Token {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.kind {
            Kind::DocComment { inner: true } => write!(f, "//!{}", self.text),
            Kind::DocComment { inner: false } => write!(f, "///{}", self.text),
            _ => f.write_str(&self.text),
        }
    }
}

const PUNCTUATION: &str = "~!@#$%^&*-=+|;:,./<>?";

fn is_ident_start(c: char) -> bool {
    c == '_' || c.is_alphabetic()
}

fn is_ident_continue(c: char) -> bool {
    c == '_' || c.is_alphanumeric()
}

struct Lexer<'a> {
    text: &'a str,
    pos: usize,
    tokens: Vec<Token>,
}

/// Splits `text` into tokens, or says where it stops making sense.
pub fn tokenize(text: &str) -> Result<Vec<Token>, String> {
    let mut lexer = Lexer {
        text,
        pos: 0,
        tokens: Vec::new(),
    };
    if text.starts_with("#!") && !text[2..].trim_start().starts_with('[') {
        lexer.pos = text.find('\n').unwrap_or(text.len());
    }
    while let Some(c) = lexer.peek(0) {
        let start = lexer.pos;
        if c.is_whitespace() {
            lexer.bump();
        } else if lexer.rest().starts_with("//") {
            lexer.line_comment();
        } else if lexer.rest().starts_with("/*") {
            lexer.block_comment()?;
        } else if "([{".contains(c) {
            lexer.bump();
            lexer.push(Kind::Open, start);
        } else if ")]}".contains(c) {
            lexer.bump();
            lexer.push(Kind::Close, start);
        } else if c == '\'' {
            lexer.quote(start)?;
        } else if c == '"' {
            lexer.string(start)?;
        } else if c.is_ascii_digit() {
            lexer.number(start);
        } else if is_ident_start(c) {
            lexer.word(start)?;
        } else if PUNCTUATION.contains(c) {
            lexer.bump();
            let joint = lexer.peek(0).map_or(false, |n| PUNCTUATION.contains(n));
            lexer.push(Kind::Punct, start);
            lexer.tokens.last_mut().unwrap().joint = joint;
        } else {
            return Err(lexer.error("unexpected character"));
        }
    }
    Ok(lexer.tokens)
}

impl<'a> Lexer<'a> {
    fn rest(&self) -> &'a str {
        &self.text[self.pos..]
    }

    fn peek(&self, n: usize) -> Option<char> {
        self.rest().chars().nth(n)
    }

    fn bump(&mut self) -> Option<char> {
        let c = self.peek(0)?;
        self.pos += c.len_utf8();
        Some(c)
    }

    fn eat_while(&mut self, f: impl Fn(char) -> bool) {
        while self.peek(0).map_or(false, &f) {
            self.bump();
        }
    }

    fn push(&mut self, kind: Kind, start: usize) {
        self.tokens.push(Token {
            kind,
            text: self.text[start..self.pos].to_owned(),
            joint: false,
            offset: start,
        });
    }

    fn error(&self, what: &str) -> String {
        let line = self.text[..self.pos].matches('\n').count() + 1;
        format!(
            "{} at line {}: {:?}",
            what,
            line,
            self.rest().chars().take(20).collect::<String>()
        )
    }

    fn line_comment(&mut self) {
        let start = self.pos;
        let end = self
            .rest()
            .find('\n')
            .map_or(self.text.len(), |n| self.pos + n);
        let comment = &self.text[start..end];
        self.pos = end;
        let doc = if comment.starts_with("///") && !comment.starts_with("////") {
            Some(false)
        } else if comment.starts_with("//!") {
            Some(true)
        } else {
            None
        };
        if let Some(inner) = doc {
            self.push_doc(inner, comment[3..].trim_end_matches('\r'), start);
        }
    }

    /// A doc comment (`inner` for `//!` and `/*!`) of `text` at `offset`.
    fn push_doc(&mut self, inner: bool, text: &str, offset: usize) {
        self.tokens.push(Token {
            kind: Kind::DocComment { inner },
            text: text.to_owned(),
            joint: false,
            offset,
        });
    }

    fn block_comment(&mut self) -> Result<(), String> {
        let start = self.pos;
        self.pos += 2;
        let mut depth = 1;
        while depth > 0 {
            let rest = self.rest();
            if rest.starts_with("/*") {
                depth += 1;
                self.pos += 2;
            } else if rest.starts_with("*/") {
                depth -= 1;
                self.pos += 2;
            } else if self.bump().is_none() {
                return Err(self.error("unterminated block comment"));
            }
        }
        let comment = &self.text[start..self.pos];
        let doc = if comment.starts_with("/**") && !comment.starts_with("/***") && comment != "/**/"
        {
            Some(false)
        } else if comment.starts_with("/*!") {
            Some(true)
        } else {
            None
        };
        if let Some(inner) = doc {
            self.push_doc(inner, &comment[3..comment.len() - 2], start);
        }
        Ok(())
    }

    /// A char literal or a lifetime, both of which start with `'`.
    fn quote(&mut self, start: usize) -> Result<(), String> {
        self.bump();
        let first = self.peek(0);
        let is_char = match first {
            Some('\\') => true,
            Some(c) => self.peek(1) == Some('\'') || !is_ident_start(c),
            None => false,
        };
        if is_char {
            self.quoted('\'')?;
            self.suffix();
            self.push(Kind::Literal, start);
        } else {
            if self.rest().starts_with("r#") {
                self.pos += 2;
            }
            self.eat_while(is_ident_continue);
            self.push(Kind::Lifetime, start);
        }
        Ok(())
    }

    /// Reads up to and past the closing `close`, honouring escapes; the
    /// opening quote has been read.
    fn quoted(&mut self, close: char) -> Result<(), String> {
        loop {
            match self.bump() {
                Some('\\') => {
                    self.bump();
                }
                Some(c) if c == close => return Ok(()),
                Some(_) => {}
                None => return Err(self.error("unterminated literal")),
            }
        }
    }

    /// A string at the current `"`, its prefix (`b`, `c`) already read.
    fn string(&mut self, start: usize) -> Result<(), String> {
        self.bump();
        self.quoted('"')?;
        self.suffix();
        self.push(Kind::Literal, start);
        Ok(())
    }

    /// A raw string at its hashes or quote, its prefix already read.
    fn raw_string(&mut self, start: usize) -> Result<(), String> {
        let mut hashes = 0;
        while self.peek(0) == Some('#') {
            hashes += 1;
            self.bump();
        }
        if self.bump() != Some('"') {
            return Err(self.error("malformed raw string"));
        }
        let close = format!("\"{}", "#".repeat(hashes));
        match self.rest().find(&close) {
            Some(n) => self.pos += n + close.len(),
            None => return Err(self.error("unterminated raw string")),
        }
        self.suffix();
        self.push(Kind::Literal, start);
        Ok(())
    }

    fn suffix(&mut self) {
        if self.peek(0).map_or(false, is_ident_start) {
            self.eat_while(is_ident_continue);
        }
    }

    fn number(&mut self, start: usize) {
        let radix = self.rest().get(..2).and_then(|p| match p {
            "0x" => Some(16),
            "0o" => Some(8),
            "0b" => Some(2),
            _ => None,
        });
        if let Some(radix) = radix {
            self.pos += 2;
            self.eat_while(|c| c == '_' || c.is_digit(radix));
        } else {
            self.eat_while(|c| c == '_' || c.is_ascii_digit());
            // `1.` is a float unless a method, a field or a range follows.
            if self.peek(0) == Some('.')
                && self
                    .peek(1)
                    .map_or(true, |c| c != '.' && !is_ident_start(c))
            {
                self.bump();
                self.eat_while(|c| c == '_' || c.is_ascii_digit());
            }
            let exponent = match (self.peek(0), self.peek(1), self.peek(2)) {
                (Some('e' | 'E'), Some(d), _) if d.is_ascii_digit() => 1,
                (Some('e' | 'E'), Some('+' | '-'), Some(d)) if d.is_ascii_digit() => 2,
                _ => 0,
            };
            if exponent > 0 {
                self.pos += exponent;
                self.eat_while(|c| c == '_' || c.is_ascii_digit());
            }
        }
        self.suffix();
        self.push(Kind::Literal, start);
    }

    /// An identifier, a raw identifier, or a prefixed literal.
    fn word(&mut self, start: usize) -> Result<(), String> {
        let rest = self.rest();
        for prefix in &["br", "cr", "r"] {
            if let Some(after) = rest.strip_prefix(prefix) {
                if after.starts_with('"')
                    || (after.starts_with('#')
                        && after[1..].trim_start_matches('#').starts_with('"'))
                {
                    self.pos += prefix.len();
                    return self.raw_string(start);
                }
            }
        }
        for prefix in &["b", "c"] {
            if rest.starts_with(prefix) {
                match rest[1..].chars().next() {
                    Some('"') => {
                        self.pos += 1;
                        return self.string(start);
                    }
                    Some('\'') if *prefix == "b" => {
                        self.pos += 2;
                        self.quoted('\'')?;
                        self.suffix();
                        self.push(Kind::Literal, start);
                        return Ok(());
                    }
                    _ => {}
                }
            }
        }
        if rest.starts_with("r#") && rest[2..].chars().next().map_or(false, is_ident_start) {
            self.pos += 2;
        }
        self.eat_while(is_ident_continue);
        self.push(Kind::Ident, start);
        Ok(())
    }
}

/// Rewrites each doc comment as the attribute a proc macro sees for it:
/// `#[doc = "..."]` (`#![doc = ...]` for inner ones), the text escaped the
/// way `char::escape_debug` does.
pub fn desugar_doc_comments(tokens: Vec<Token>) -> Vec<Token> {
    let mut out = Vec::with_capacity(tokens.len());
    for token in tokens {
        let inner = match token.kind {
            Kind::DocComment { inner } => inner,
            _ => {
                out.push(token);
                continue;
            }
        };
        let mut literal = String::from("\"");
        for c in token.text.chars() {
            literal.extend(c.escape_debug());
        }
        literal.push('"');
        // Every piece sits where the comment does.
        let piece = |kind: Kind, text: &str| Token {
            offset: token.offset,
            ..Token::new(kind, text)
        };
        out.push(Token {
            joint: inner,
            ..piece(Kind::Punct, "#")
        });
        if inner {
            out.push(piece(Kind::Punct, "!"));
        }
        out.push(piece(Kind::Open, "["));
        out.push(piece(Kind::Ident, "doc"));
        out.push(piece(Kind::Punct, "="));
        out.push(piece(Kind::Literal, &literal));
        out.push(piece(Kind::Close, "]"));
    }
    out
}

/// `tokens` as text, a space between tokens except after joint ones.
pub fn render(tokens: &[Token]) -> String {
    let mut text = String::new();
    for (i, token) in tokens.iter().enumerate() {
        text.push_str(&token.to_string());
        if i + 1 < tokens.len() && !token.joint {
            text.push(' ');
        }
    }
    text
}

/// The first tokens of the outermost item that holds `tokens[index]`,
/// taking an item to start after a `;` or `}` at the top level.
pub fn enclosing_item(tokens: &[Token], index: usize) -> String {
    let mut depth = 0usize;
    let mut start = 0;
    for (i, token) in tokens.iter().enumerate().take(index) {
        match token.kind {
            Kind::Open => depth += 1,
            Kind::Close => {
                depth = depth.saturating_sub(1);
                if depth == 0 && token.text == "}" {
                    start = i + 1;
                }
            }
            Kind::Punct if depth == 0 && token.text == ";" => start = i + 1,
            _ => {}
        }
    }
    // Attributes say little about which item it is.
    while tokens.get(start).map_or(false, |t| t.text == "#") {
        let open = if tokens.get(start + 1).map_or(false, |t| t.text == "!") {
            start + 2
        } else {
            start + 1
        };
        if tokens.get(open).map_or(true, |t| t.text != "[") {
            break;
        }
        let mut level = 0usize;
        let mut i = open;
        while i < index {
            match tokens[i].kind {
                Kind::Open => level += 1,
                Kind::Close => level -= 1,
                _ => {}
            }
            i += 1;
            if level == 0 {
                break;
            }
        }
        start = i;
    }
    let end = tokens[start..]
        .iter()
        .position(|t| t.kind == Kind::Open && t.text != "(" && t.text != "[")
        .map_or(tokens.len(), |n| start + n);
    render(&tokens[start..end.min(start + 16)])
}

/// Where two token sequences first differ, with some context on both
/// sides; `None` when they are the same.
pub fn first_difference(left: &[Token], right: &[Token]) -> Option<String> {
    let common = left
        .iter()
        .zip(right)
        .take_while(|(l, r)| l.same(r))
        .count();
    if common == left.len() && common == right.len() {
        return None;
    }
    let from = common.saturating_sub(12);
    let window = |tokens: &[Token]| {
        let end = (common + 12).min(tokens.len());
        let at = tokens
            .get(common)
            .map_or_else(|| "<end>".to_owned(), |t| t.to_string());
        format!(
            "{} >>>{}<<< {}",
            render(&tokens[from.min(tokens.len())..common.min(tokens.len())]),
            at,
            render(&tokens[(common + 1).min(end)..end])
        )
    };
    Some(format!(
        "token {} differs (of {} and {}), in `{}`:\n  left:  {}\n  right: {}",
        common,
        left.len(),
        right.len(),
        enclosing_item(left, common),
        window(left),
        window(right)
    ))
}
