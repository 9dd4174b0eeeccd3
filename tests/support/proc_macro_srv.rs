//! A client for rust-analyzer's proc-macro server, the program an IDE runs
//! to load proc-macro libraries and expand with them.
//!
//! The server ships with each toolchain as
//! `<sysroot>/libexec/rust-analyzer-proc-macro-srv` and refuses to run
//! unless RUST_ANALYZER_INTERNALS_DO_NOT_USE is set. Its default format is
//! JSON, one request per line on stdin and one answer per line on stdout:
//!
//! - `{"ApiVersionCheck":{}}` -> `{"ApiVersionCheck":6}`
//! - `{"ListMacros":{"dylib_path":P}}` -> `{"ListMacros":{"Ok":[["quorel","Attr"]]}}`
//!   or `{"ListMacros":{"Err":"... mismatched ABI expected: `rustc X`, got `rustc Y`"}}`
//! - `{"ExpandMacro":{"lib":P,"env":[],"current_dir":null,"macro_body":T,
//!   "macro_name":N,"attributes":T,"has_global_spans":{"serialize":true,
//!   "def_site":ID,"call_site":ID,"mixed_site":ID},"span_data_table":[]}}`
//!   -> `{"ExpandMacro":{"Ok":T}}` or `{"ExpandMacro":{"Err":MESSAGE}}`
//!
//! where T is a flat tree (below) whose spans are plain token ids (the
//! default span mode), so every output token names the input token or the
//! global span it was given.
//!
//! Needs `mod json;` and `mod rust_lexer;` beside it in the test crate.
#![allow(dead_code)]

use std::ffi::OsStr;
use std::fs;
use std::io::Read;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::time::{Duration, Instant};

use super::json::Json;
use super::rust_lexer::{Kind, Token};

pub const SERVER_ENV: &str = "RUST_ANALYZER_INTERNALS_DO_NOT_USE";

/// The texts of a group's delimiters, by the server's number for them;
/// none for an invisible group.
pub fn delimiters(delimiter: u32) -> Option<(&'static str, &'static str)> {
    match delimiter {
        1 => Some(("(", ")")),
        2 => Some(("{", "}")),
        3 => Some(("[", "]")),
        _ => None,
    }
}

/// A token tree as the server carries it; every leaf and delimiter has a
/// span id.
#[derive(Clone, Debug, PartialEq)]
pub enum Tree {
    Ident {
        text: String,
        raw: bool,
        span: u32,
    },
    Punct {
        ch: char,
        joint: bool,
        span: u32,
    },
    /// `kind` is the server's literal kind: 0 error, 1 byte, 2 char,
    /// 3 integer, 4 float, 5 str, 6 raw str, 7 byte str, 8 raw byte str,
    /// 9 C str, 10 raw C str; raw kinds carry their `#` count in bits 8..16.
    Literal {
        symbol: String,
        kind: u32,
        suffix: Option<String>,
        span: u32,
    },
    /// `delimiter`: 0 none, 1 `()`, 2 `{}`, 3 `[]`.
    Group {
        delimiter: u32,
        open: u32,
        close: u32,
        trees: Vec<Tree>,
    },
}

const NO_SUFFIX: u32 = u32::MAX;
const MAX_DEPTH: usize = 256;

/// Builds trees from lexer tokens (doc comments already desugared), giving
/// each piece the span id `first_id + index of its token`. A lifetime
/// becomes a joint `'` and an identifier, as in `proc_macro`.
pub fn trees_from_tokens(tokens: &[Token], first_id: u32) -> Result<Vec<Tree>, String> {
    let mut stack: Vec<(u32, u32, Vec<Tree>)> = vec![(0, 0, Vec::new())];
    for (index, token) in tokens.iter().enumerate() {
        let span = first_id + index as u32;
        let top = &mut stack.last_mut().expect("the root level stays").2;
        match token.kind {
            Kind::Ident => {
                let (text, raw) = match token.text.strip_prefix("r#") {
                    Some(name) => (name, true),
                    None => (token.text.as_str(), false),
                };
                top.push(Tree::Ident {
                    text: text.to_owned(),
                    raw,
                    span,
                });
            }
            Kind::Lifetime => {
                top.push(Tree::Punct {
                    ch: '\'',
                    joint: true,
                    span,
                });
                top.push(Tree::Ident {
                    text: token.text[1..].to_owned(),
                    raw: false,
                    span,
                });
            }
            Kind::Punct => {
                let ch = token.text.chars().next().unwrap_or('?');
                top.push(Tree::Punct {
                    ch,
                    joint: token.joint,
                    span,
                });
            }
            Kind::Literal => {
                let (symbol, kind, suffix) = split_literal(&token.text)?;
                top.push(Tree::Literal {
                    symbol,
                    kind,
                    suffix,
                    span,
                });
            }
            Kind::Open => {
                let delimiter = match token.text.as_str() {
                    "(" => 1,
                    "{" => 2,
                    _ => 3,
                };
                stack.push((delimiter, span, Vec::new()));
            }
            Kind::Close => {
                if stack.len() < 2 {
                    return Err(format!("unbalanced `{}`", token.text));
                }
                let (delimiter, open, trees) = stack.pop().expect("checked");
                let parent = &mut stack.last_mut().expect("checked").2;
                parent.push(Tree::Group {
                    delimiter,
                    open,
                    close: span,
                    trees,
                });
            }
            Kind::DocComment { .. } => return Err("desugar doc comments first".to_owned()),
        }
    }
    if stack.len() != 1 {
        return Err("unclosed delimiter".to_owned());
    }
    Ok(stack.pop().expect("one level").2)
}

/// (symbol, kind, suffix) of a literal's source text, as the compiler
/// splits it.
fn split_literal(text: &str) -> Result<(String, u32, Option<String>), String> {
    let suffix = |rest: &str| {
        if rest.is_empty() {
            None
        } else {
            Some(rest.to_owned())
        }
    };
    let bad = || format!("not a literal: {}", text);
    for (prefix, kind) in &[("br", 8u32), ("cr", 10), ("r", 6)] {
        if let Some(rest) = text.strip_prefix(prefix) {
            let hashes = rest.len() - rest.trim_start_matches('#').len();
            if rest[hashes..].starts_with('"') {
                let close = format!("\"{}", "#".repeat(hashes));
                let end = rest.rfind(&close).filter(|&e| e > hashes).ok_or_else(bad)?;
                let symbol = rest[hashes + 1..end].to_owned();
                return Ok((
                    symbol,
                    kind | (hashes as u32) << 8,
                    suffix(&rest[end + close.len()..]),
                ));
            }
        }
    }
    for (prefix, quote, kind) in &[
        ("b'", '\'', 1u32),
        ("b\"", '"', 7),
        ("c\"", '"', 9),
        ("'", '\'', 2),
        ("\"", '"', 5),
    ] {
        if let Some(rest) = text.strip_prefix(prefix) {
            let end = rest.rfind(*quote).ok_or_else(bad)?;
            return Ok((rest[..end].to_owned(), *kind, suffix(&rest[end + 1..])));
        }
    }
    if !text.starts_with(|c: char| c.is_ascii_digit()) {
        return Err(bad());
    }
    let bytes = text.as_bytes();
    let radix = match text.get(..2) {
        Some("0x") => 16,
        Some("0o") => 8,
        Some("0b") => 2,
        _ => 10,
    };
    let mut end = if radix == 10 { 0 } else { 2 };
    let digit = |b: u8| b == b'_' || (b as char).is_digit(radix);
    while end < bytes.len() && digit(bytes[end]) {
        end += 1;
    }
    let mut float = false;
    if radix == 10 {
        if bytes.get(end) == Some(&b'.') {
            float = true;
            end += 1;
            while end < bytes.len() && (bytes[end] == b'_' || bytes[end].is_ascii_digit()) {
                end += 1;
            }
        }
        if matches!(bytes.get(end), Some(b'e') | Some(b'E')) {
            let sign = matches!(bytes.get(end + 1), Some(b'+') | Some(b'-')) as usize;
            if bytes.get(end + 1 + sign).map_or(false, u8::is_ascii_digit) {
                float = true;
                end += 1 + sign;
                while end < bytes.len() && (bytes[end] == b'_' || bytes[end].is_ascii_digit()) {
                    end += 1;
                }
            }
        }
    }
    Ok((
        text[..end].to_owned(),
        if float { 4 } else { 3 },
        suffix(&text[end..]),
    ))
}

/// A literal's source text from its server form.
pub fn literal_text(symbol: &str, kind: u32, suffix: Option<&str>) -> String {
    let hashes = "#".repeat((kind >> 8) as usize);
    let body = match kind & 0xFF {
        1 => format!("b'{}'", symbol),
        2 => format!("'{}'", symbol),
        5 => format!("\"{}\"", symbol),
        6 => format!("r{h}\"{}\"{h}", symbol, h = hashes),
        7 => format!("b\"{}\"", symbol),
        8 => format!("br{h}\"{}\"{h}", symbol, h = hashes),
        9 => format!("c\"{}\"", symbol),
        10 => format!("cr{h}\"{}\"{h}", symbol, h = hashes),
        _ => symbol.to_owned(),
    };
    body + suffix.unwrap_or("")
}

/// Flattens trees to lexer tokens, with each token's span id beside it; a
/// joint `'` before an identifier folds back into a lifetime, and
/// delimiter-less groups leave only their contents.
pub fn tokens_from_trees(trees: &[Tree]) -> Vec<(Token, u32)> {
    fn walk(trees: &[Tree], out: &mut Vec<(Token, u32)>) {
        let mut i = 0;
        while i < trees.len() {
            match &trees[i] {
                Tree::Punct { ch: '\'', span, .. } => {
                    if let Some(Tree::Ident { text, .. }) = trees.get(i + 1) {
                        out.push((Token::new(Kind::Lifetime, &format!("'{}", text)), *span));
                        i += 2;
                        continue;
                    }
                    out.push((Token::new(Kind::Punct, "'"), *span));
                }
                Tree::Punct { ch, joint, span } => {
                    let mut token = Token::new(Kind::Punct, &ch.to_string());
                    token.joint = *joint;
                    out.push((token, *span));
                }
                Tree::Ident { text, raw, span } => {
                    let text = if *raw {
                        format!("r#{}", text)
                    } else {
                        text.clone()
                    };
                    out.push((Token::new(Kind::Ident, &text), *span));
                }
                Tree::Literal {
                    symbol,
                    kind,
                    suffix,
                    span,
                } => {
                    let text = literal_text(symbol, *kind, suffix.as_deref());
                    out.push((Token::new(Kind::Literal, &text), *span));
                }
                Tree::Group {
                    delimiter,
                    open,
                    close,
                    trees,
                } => {
                    let pair = delimiters(*delimiter);
                    if let Some((o, _)) = pair {
                        out.push((Token::new(Kind::Open, o), *open));
                    }
                    walk(trees, out);
                    if let Some((_, c)) = pair {
                        out.push((Token::new(Kind::Close, c), *close));
                    }
                }
            }
            i += 1;
        }
    }
    let mut out = Vec::new();
    walk(trees, &mut out);
    out
}

/// Encodes `trees` as the server's flat tree: subtrees breadth first, the
/// children of each contiguous in `token_tree`, leaves in their own tables.
pub fn flat_tree(trees: &[Tree], root_span: u32) -> Json {
    let mut subtree: Vec<u32> = Vec::new();
    let mut literal: Vec<u32> = Vec::new();
    let mut punct: Vec<u32> = Vec::new();
    let mut ident: Vec<u32> = Vec::new();
    let mut token_tree: Vec<u32> = Vec::new();
    let mut text: Vec<Json> = Vec::new();
    let intern = |s: &str, text: &mut Vec<Json>| {
        text.push(Json::string(s));
        (text.len() - 1) as u32
    };
    // (open, close, delimiter, children) waiting for their slot.
    let mut queue: std::collections::VecDeque<(u32, u32, u32, &[Tree])> =
        std::collections::VecDeque::new();
    queue.push_back((root_span, root_span, 0, trees));
    let mut next_subtree = 1u32;
    while let Some((open, close, delimiter, children)) = queue.pop_front() {
        let start = token_tree.len() as u32;
        for child in children {
            let id = match child {
                Tree::Group {
                    delimiter,
                    open,
                    close,
                    trees,
                } => {
                    queue.push_back((*open, *close, *delimiter, trees));
                    next_subtree += 1;
                    (next_subtree - 1) << 2
                }
                Tree::Literal {
                    symbol,
                    kind,
                    suffix,
                    span,
                } => {
                    let sym = intern(symbol, &mut text);
                    let suf = suffix.as_ref().map_or(NO_SUFFIX, |s| intern(s, &mut text));
                    literal.extend_from_slice(&[*span, sym, *kind, suf]);
                    ((literal.len() / 4 - 1) as u32) << 2 | 1
                }
                Tree::Punct { ch, joint, span } => {
                    punct.extend_from_slice(&[*span, *ch as u32, *joint as u32]);
                    ((punct.len() / 3 - 1) as u32) << 2 | 2
                }
                Tree::Ident {
                    text: name,
                    raw,
                    span,
                } => {
                    let t = intern(name, &mut text);
                    ident.extend_from_slice(&[*span, t, *raw as u32]);
                    ((ident.len() / 3 - 1) as u32) << 2 | 3
                }
            };
            token_tree.push(id);
        }
        subtree.extend_from_slice(&[open, close, delimiter, start, token_tree.len() as u32]);
    }
    Json::object(vec![
        ("subtree", Json::numbers(&subtree)),
        ("literal", Json::numbers(&literal)),
        ("punct", Json::numbers(&punct)),
        ("ident", Json::numbers(&ident)),
        ("token_tree", Json::numbers(&token_tree)),
        ("text", Json::Array(text)),
    ])
}

/// Decodes a flat tree into the root's trees.
pub fn read_flat_tree(tree: &Json) -> Result<Vec<Tree>, String> {
    let table = |name: &str| {
        tree.get(name)
            .and_then(Json::as_u32s)
            .ok_or_else(|| format!("flat tree without `{}`", name))
    };
    let text = tree
        .get("text")
        .and_then(Json::as_array)
        .ok_or("flat tree without `text`")?
        .iter()
        .map(|t| {
            t.as_str()
                .map(str::to_owned)
                .ok_or("text that is not a string")
        })
        .collect::<Result<Vec<String>, _>>()?;
    let reader = FlatReader {
        subtree: table("subtree")?,
        literal: table("literal")?,
        punct: table("punct")?,
        ident: table("ident")?,
        token_tree: table("token_tree")?,
        text,
    };
    reader.children(0, 0)
}

struct FlatReader {
    subtree: Vec<u32>,
    literal: Vec<u32>,
    punct: Vec<u32>,
    ident: Vec<u32>,
    token_tree: Vec<u32>,
    text: Vec<String>,
}

impl FlatReader {
    fn entry(table: &[u32], n: usize, width: usize) -> Result<&[u32], String> {
        table
            .get(n * width..n * width + width)
            .ok_or_else(|| "index out of range".to_owned())
    }

    fn text(&self, i: u32) -> Result<String, String> {
        self.text
            .get(i as usize)
            .cloned()
            .ok_or_else(|| "text index out of range".to_owned())
    }

    fn children(&self, s: usize, depth: usize) -> Result<Vec<Tree>, String> {
        if depth > MAX_DEPTH {
            return Err("flat tree nested too deeply".to_owned());
        }
        let entry = Self::entry(&self.subtree, s, 5)?;
        (entry[3]..entry[4])
            .map(|i| self.tree(i as usize, depth))
            .collect()
    }

    fn tree(&self, i: usize, depth: usize) -> Result<Tree, String> {
        let id = *self
            .token_tree
            .get(i)
            .ok_or("token tree index out of range")?;
        let n = (id >> 2) as usize;
        Ok(match id & 3 {
            0 => {
                let entry = Self::entry(&self.subtree, n, 5)?;
                Tree::Group {
                    open: entry[0],
                    close: entry[1],
                    delimiter: entry[2],
                    trees: self.children(n, depth + 1)?,
                }
            }
            1 => {
                let e = Self::entry(&self.literal, n, 4)?;
                Tree::Literal {
                    span: e[0],
                    symbol: self.text(e[1])?,
                    kind: e[2],
                    suffix: if e[3] == NO_SUFFIX {
                        None
                    } else {
                        Some(self.text(e[3])?)
                    },
                }
            }
            2 => {
                let e = Self::entry(&self.punct, n, 3)?;
                Tree::Punct {
                    span: e[0],
                    ch: char::from_u32(e[1]).ok_or("punct that is not a char")?,
                    joint: e[2] != 0,
                }
            }
            _ => {
                let e = Self::entry(&self.ident, n, 3)?;
                Tree::Ident {
                    span: e[0],
                    text: self.text(e[1])?,
                    raw: e[2] != 0,
                }
            }
        })
    }
}

/// The server of the toolchain that built `library`: the library's
/// metadata carries that compiler's `rustc --version` line, and a server
/// loads only libraries of its own compiler.
pub fn server_for(library: &Path) -> Result<PathBuf, String> {
    let bytes = fs::read(library).map_err(|e| format!("{}: {}", library.display(), e))?;
    let mut sysroots: Vec<PathBuf> = Vec::new();
    if let Ok(out) = Command::new("rustc").args(["--print", "sysroot"]).output() {
        sysroots.push(PathBuf::from(String::from_utf8_lossy(&out.stdout).trim()));
    }
    let rustup_home = std::env::var_os("RUSTUP_HOME")
        .map(PathBuf::from)
        .or_else(|| std::env::var_os("HOME").map(|h| Path::new(&h).join(".rustup")));
    if let Some(home) = rustup_home {
        if let Ok(entries) = fs::read_dir(home.join("toolchains")) {
            let mut found: Vec<PathBuf> = entries.flatten().map(|e| e.path()).collect();
            found.sort();
            sysroots.extend(found);
        }
    }
    let mut seen = Vec::new();
    for sysroot in sysroots {
        let server = sysroot.join("libexec").join("rust-analyzer-proc-macro-srv");
        let rustc = sysroot.join("bin").join("rustc");
        let version = match Command::new(&rustc).arg("--version").output() {
            Ok(out) => String::from_utf8_lossy(&out.stdout).trim().to_owned(),
            Err(_) => continue,
        };
        seen.push(format!("{} ({})", version, sysroot.display()));
        if !version.is_empty() && contains(&bytes, version.as_bytes()) && server.is_file() {
            return Ok(server);
        }
    }
    Err(format!(
        "no toolchain with a proc-macro server built {}; toolchains seen: {}",
        library.display(),
        seen.join(", ")
    ))
}

fn contains(haystack: &[u8], needle: &[u8]) -> bool {
    haystack.windows(needle.len()).any(|w| w == needle)
}

/// Runs one server session: sends every request, closes its input, and
/// returns one parsed answer per request. A server that hangs is killed.
pub fn session(server: &Path, requests: &[Json], timeout: Duration) -> Result<Vec<Json>, String> {
    let mut input = String::new();
    for request in requests {
        input.push_str(&request.write());
        input.push('\n');
    }
    let mut child = Command::new(server)
        .env(SERVER_ENV, "this is unstable")
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .map_err(|e| format!("cannot start {}: {}", server.display(), e))?;
    let mut stdin = child.stdin.take().expect("piped");
    let writer = std::thread::spawn(move || {
        use std::io::Write;
        let _ = stdin.write_all(input.as_bytes());
    });
    let mut stdout = child.stdout.take().expect("piped");
    let reader = std::thread::spawn(move || {
        let mut text = String::new();
        let _ = stdout.read_to_string(&mut text);
        text
    });
    let mut stderr = child.stderr.take().expect("piped");
    let err_reader = std::thread::spawn(move || {
        let mut text = String::new();
        let _ = stderr.read_to_string(&mut text);
        text
    });
    let deadline = Instant::now() + timeout;
    let status = loop {
        match child.try_wait() {
            Ok(Some(status)) => break status,
            Ok(None) if Instant::now() < deadline => std::thread::sleep(Duration::from_millis(20)),
            _ => {
                let _ = child.kill();
                let _ = child.wait();
                return Err(format!(
                    "{} did not finish within {:?}",
                    server.display(),
                    timeout
                ));
            }
        }
    };
    let _ = writer.join();
    let text = reader.join().unwrap_or_default();
    let errors = err_reader.join().unwrap_or_default();
    let answers: Vec<Json> = text
        .lines()
        .filter(|l| !l.trim().is_empty())
        .map(Json::parse)
        .collect::<Result<_, _>>()?;
    if answers.len() != requests.len() {
        return Err(format!(
            "{} answered {} of {} requests ({}):\n{}\n{}",
            server
                .file_name()
                .and_then(OsStr::to_str)
                .unwrap_or("server"),
            answers.len(),
            requests.len(),
            status,
            text,
            errors
        ));
    }
    Ok(answers)
}

pub fn list_macros(library: &Path) -> Json {
    Json::object(vec![(
        "ListMacros",
        Json::object(vec![(
            "dylib_path",
            Json::string(&library.to_string_lossy()),
        )]),
    )])
}

/// The global spans of an expansion request.
#[derive(Clone, Copy)]
pub struct GlobalSpans {
    pub def_site: u32,
    pub call_site: u32,
    pub mixed_site: u32,
}

pub fn expand_macro(
    library: &Path,
    name: &str,
    body: Json,
    attributes: Json,
    spans: GlobalSpans,
) -> Json {
    let id = |n: u32| Json::Number(f64::from(n));
    Json::object(vec![(
        "ExpandMacro",
        Json::object(vec![
            ("lib", Json::string(&library.to_string_lossy())),
            ("env", Json::Array(Vec::new())),
            ("current_dir", Json::Null),
            ("macro_body", body),
            ("macro_name", Json::string(name)),
            ("attributes", attributes),
            (
                "has_global_spans",
                Json::object(vec![
                    ("serialize", Json::Bool(true)),
                    ("def_site", id(spans.def_site)),
                    ("call_site", id(spans.call_site)),
                    ("mixed_site", id(spans.mixed_site)),
                ]),
            ),
            ("span_data_table", Json::Array(Vec::new())),
        ]),
    )])
}

/// The `Ok` of an answer named `request`, or its error.
pub fn answer<'a>(response: &'a Json, request: &str) -> Result<&'a Json, String> {
    let inner = response
        .get(request)
        .ok_or_else(|| format!("not a {} answer: {}", request, response.write()))?;
    match (inner.get("Ok"), inner.get("Err")) {
        (Some(ok), _) => Ok(ok),
        (None, Some(err)) => Err(err.write()),
        _ => Ok(inner),
    }
}
