//! The macro in an IDE: rust-analyzer's proc-macro server (shipped with the
//! toolchain) loads the library cargo built for these tests, lists the
//! attribute, and expands every annotated item of the repository's sources
//! to the tokens `quorel-expand` gives, each token carrying the same span.

#[path = "support/json.rs"]
mod json;
#[path = "support/macro_sources.rs"]
mod macro_sources;
#[path = "support/proc_macro_srv.rs"]
mod proc_macro_srv;
#[path = "support/rust_lexer.rs"]
mod rust_lexer;
#[path = "support/toolchains.rs"]
mod toolchains;

use std::collections::HashSet;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::Duration;

use json::Json;
use macro_sources::{annotated_items, positions, sources};
use proc_macro_srv::{
    answer, expand_macro, flat_tree, list_macros, literal_text, read_flat_tree, server_for,
    session, trees_from_tokens, GlobalSpans, Tree,
};
use rust_lexer::{desugar_doc_comments, tokenize, Kind};
use toolchains::{proc_macro_beside_test, quorel_expand_or_skip, skip};

const TIMEOUT: Duration = Duration::from_secs(60);
/// A place the server cannot tell; matches any.
const ANYWHERE: &str = "(any)";

/// The library and the server that can load it, or why the test skips.
fn library_and_server(test: &str) -> Option<(PathBuf, PathBuf)> {
    let library = match proc_macro_beside_test() {
        Some(library) => library,
        None => {
            skip(test, "no libquorel-*.so beside the test binary");
            return None;
        }
    };
    match server_for(&library) {
        Ok(server) => Some((library, server)),
        Err(why) => {
            skip(test, &why);
            None
        }
    }
}

#[test]
fn the_ide_server_loads_the_library_and_lists_the_attribute() {
    let (library, server) = match library_and_server("ide::lists") {
        Some(found) => found,
        None => return,
    };
    let requests = [
        Json::parse(r#"{"ApiVersionCheck":{}}"#).unwrap(),
        list_macros(&library),
    ];
    let answers = session(&server, &requests, TIMEOUT).unwrap();
    let version = answers[0].get("ApiVersionCheck").and_then(Json::as_u32);
    assert!(
        version.map_or(false, |v| v >= 5),
        "api version: {}",
        answers[0].write()
    );
    let listed = answer(&answers[1], "ListMacros").unwrap_or_else(|e| panic!("{}", e));
    assert_eq!(listed.write(), r#"[["quorel","Attr"]]"#);
    eprintln!(
        "{} (api {}) lists {}",
        server.display(),
        version.unwrap_or(0),
        listed.write()
    );
}

#[test]
fn the_library_links_no_shared_cxx_runtime() {
    const TEST: &str = "ide::links";
    let library = match proc_macro_beside_test() {
        Some(library) => library,
        None => return skip(TEST, "no libquorel-*.so beside the test binary"),
    };
    let output = match Command::new("ldd")
        .arg(&library)
        .env_remove("LD_LIBRARY_PATH")
        .output()
    {
        Ok(output) if output.status.success() => output,
        _ => return skip(TEST, "ldd is not available"),
    };
    let needed = String::from_utf8_lossy(&output.stdout);
    for line in needed.lines() {
        assert!(
            !line.contains("libstdc++") && !line.contains("libc++") && !line.contains("not found"),
            "{} needs {}:\n{}",
            library.display(),
            line.trim(),
            needed
        );
    }
}

/// One output token of either host: its text and where its span points.
#[derive(Debug)]
struct Placed {
    text: String,
    place: String,
}

impl Placed {
    fn matches(&self, other: &Placed) -> bool {
        self.text == other.text
            && (self.place == other.place || self.place == ANYWHERE || other.place == ANYWHERE)
    }
}

/// `quorel-expand --spans`: for each annotated item, one token per line as
/// `TOKEN LINE:COL HYGIENE`, items separated by an empty line.
fn source_host_items(quorel_expand: &Path, file: &Path) -> Vec<Vec<(String, String, String)>> {
    let out = Command::new(quorel_expand)
        .arg("--spans")
        .arg(file)
        .output()
        .expect("quorel-expand runs");
    let text = String::from_utf8_lossy(&out.stdout);
    let mut items = vec![Vec::new()];
    for line in text.lines() {
        if line.is_empty() {
            items.push(Vec::new());
            continue;
        }
        let mut parts = line.rsplitn(3, ' ');
        let hygiene = parts.next().unwrap_or("").to_owned();
        let location = parts.next().unwrap_or("").to_owned();
        let token = parts.next().unwrap_or("").to_owned();
        items.last_mut().unwrap().push((token, location, hygiene));
    }
    items.retain(|item| !item.is_empty());
    items
}

/// The server's output as (text, place): the text of each leaf and
/// delimiter as `proc_macro` prints it; the place is the line:col of the
/// input token whose span it carries, or `call-site` / `mixed-site`.
fn placed(trees: &[Tree], place_of: &dyn Fn(u32) -> String, out: &mut Vec<Placed>) {
    for tree in trees {
        let mut push = |text: String, span: u32| {
            out.push(Placed {
                text,
                place: place_of(span),
            })
        };
        match tree {
            Tree::Ident { text, raw, span } => push(
                if *raw {
                    format!("r#{}", text)
                } else {
                    text.clone()
                },
                *span,
            ),
            Tree::Punct { ch, span, .. } => push(ch.to_string(), *span),
            Tree::Literal {
                symbol,
                kind,
                suffix,
                span,
            } => push(literal_text(symbol, *kind, suffix.as_deref()), *span),
            Tree::Group {
                delimiter,
                close,
                trees,
                ..
            } => {
                let pair = proc_macro_srv::delimiters(*delimiter);
                // The server gives a group one id for both delimiters (the
                // closing one's), so where an opening one points is not
                // compared.
                if let Some((o, _)) = pair {
                    out.push(Placed {
                        text: o.to_owned(),
                        place: ANYWHERE.to_owned(),
                    });
                }
                placed(trees, place_of, out);
                if let Some((_, c)) = pair {
                    out.push(Placed {
                        text: c.to_owned(),
                        place: place_of(*close),
                    });
                }
            }
        }
    }
}

/// Expands each annotated item of `file` in the server and compares it
/// with quorel-expand; returns the number of items compared.
fn compare_file(
    server: &Path,
    library: &Path,
    quorel_expand: &Path,
    file: &Path,
) -> Result<usize, String> {
    let text = fs::read_to_string(file).map_err(|e| e.to_string())?;
    let tokens = desugar_doc_comments(tokenize(&text)?);
    let places = positions(&text, &tokens);
    let items = annotated_items(&tokens);
    let spans = GlobalSpans {
        call_site: tokens.len() as u32 + 1,
        mixed_site: tokens.len() as u32 + 2,
        def_site: tokens.len() as u32 + 3,
    };
    let mut requests = Vec::new();
    for item in &items {
        // Each piece keeps the id of its file token, so the answer tells
        // which input token every output token came from.
        let indices = item.body_indices();
        let body_tokens: Vec<_> = indices.iter().map(|&i| tokens[i].clone()).collect();
        let mut body = trees_from_tokens(&body_tokens, 0)?;
        renumber(&mut body, &indices);
        let args: Vec<usize> = item.arguments.clone().collect();
        let arg_tokens: Vec<_> = args.iter().map(|&i| tokens[i].clone()).collect();
        let mut attributes = trees_from_tokens(&arg_tokens, 0)?;
        renumber(&mut attributes, &args);
        requests.push(expand_macro(
            library,
            "quorel",
            flat_tree(&body, spans.call_site),
            flat_tree(&attributes, spans.call_site),
            spans,
        ));
    }
    let answers = session(server, &requests, TIMEOUT)?;
    let expected = source_host_items(quorel_expand, file);
    if expected.len() != items.len() {
        return Err(format!(
            "found {} annotated items, quorel-expand --spans printed {}",
            items.len(),
            expected.len()
        ));
    }
    let place_of = |span: u32| -> String {
        if span == spans.call_site {
            "call-site".to_owned()
        } else if span == spans.mixed_site {
            "mixed-site".to_owned()
        } else {
            places
                .get(span as usize)
                .map_or_else(|| format!("span {}", span), |(l, c)| format!("{}:{}", l, c))
        }
    };
    // Where the groups of the input open: with bare ids the server cannot
    // say that a token sits at a group's opening delimiter or spans the
    // whole group (it names the closing delimiter, or the call site).
    let group_starts: HashSet<String> = tokens
        .iter()
        .zip(&places)
        .filter(|(t, _)| t.kind == Kind::Open && text[t.offset..].starts_with(t.text.as_str()))
        .map(|(_, (l, c))| format!("{}:{}", l, c))
        .collect();
    for (n, (response, want)) in answers.iter().zip(&expected).enumerate() {
        let tree = answer(response, "ExpandMacro").map_err(|e| format!("item {}: {}", n + 1, e))?;
        let mut got = Vec::new();
        placed(&read_flat_tree(tree)?, &place_of, &mut got);
        // The server's spans are bare ids. A token of the input keeps its
        // own; a token the core made names the call site or the mixed
        // site; and a made token located at an input token (`located_at`)
        // comes back as the call site, since the server's `resolved_at`
        // answers with it. Whether a token sits at a group's opening
        // delimiter or spans a whole group the server cannot say either.
        let (line, column) = places[items[n].attribute.start];
        let attribute = format!("{}:{}", line, column);
        let inside: HashSet<String> = items[n]
            .body_indices()
            .into_iter()
            .chain(items[n].arguments.clone())
            .map(|i| format!("{}:{}", places[i].0, places[i].1))
            .collect();
        let want: Vec<Placed> = want
            .iter()
            .map(|(text, location, hygiene)| Placed {
                text: text.clone(),
                place: if ["(", "[", "{"].contains(&text.as_str())
                    || group_starts.contains(location)
                {
                    ANYWHERE.to_owned()
                } else if hygiene == "user" {
                    location.clone()
                } else if *location == attribute {
                    hygiene.clone()
                } else if inside.contains(location) {
                    "call-site".to_owned()
                } else {
                    // Neither the call site nor a token of this item.
                    location.clone()
                },
            })
            .collect();
        let same = got.len() == want.len() && got.iter().zip(&want).all(|(g, w)| g.matches(w));
        if !same {
            let at = got
                .iter()
                .zip(&want)
                .take_while(|(g, w)| g.matches(w))
                .count();
            let show = |v: &[Placed]| {
                v.iter()
                    .skip(at.saturating_sub(5))
                    .take(10)
                    .map(|p| format!("{}@{}", p.text, p.place))
                    .collect::<Vec<_>>()
                    .join(" ")
            };
            return Err(format!(
                "item {} differs at token {} (server {} tokens, quorel-expand {}):\n  server:        {}\n  quorel-expand: {}",
                n + 1,
                at,
                got.len(),
                want.len(),
                show(&got),
                show(&want)
            ));
        }
    }
    Ok(items.len())
}

/// Gives each piece built from the i-th token of `indices` the span id
/// `indices[i]`, its index among the file's tokens.
fn renumber(trees: &mut [Tree], indices: &[usize]) {
    let map = |span: &mut u32| *span = indices[*span as usize] as u32;
    for tree in trees {
        match tree {
            Tree::Ident { span, .. } | Tree::Punct { span, .. } | Tree::Literal { span, .. } => {
                map(span)
            }
            Tree::Group {
                open, close, trees, ..
            } => {
                map(open);
                map(close);
                renumber(trees, indices);
            }
        }
    }
}

#[test]
fn the_ide_server_expands_every_item_like_quorel_expand() {
    const TEST: &str = "ide::expands";
    let quorel_expand = match quorel_expand_or_skip(TEST) {
        Some(path) => path,
        None => return,
    };
    let (library, server) = match library_and_server(TEST) {
        Some(found) => found,
        None => return,
    };
    let mut failures = Vec::new();
    let mut compared = 0;
    for source in sources() {
        match compare_file(&server, &library, &quorel_expand, &source.path) {
            Ok(n) => {
                compared += n;
                eprintln!(
                    "{}: {} items expand alike in the IDE server",
                    source.name, n
                );
            }
            Err(why) => failures.push(format!("{}: {}", source.name, why)),
        }
    }
    assert!(failures.is_empty(), "\n{}", failures.join("\n\n"));
    assert!(compared > 0, "no annotated item found");
}
