//! The translation units of src/units/ and their `// unit:` lines, as
//! src/units/README.md describes them. This is the reader that checks the
//! line; CMakeLists.txt only takes the library from it.

use std::fs;
use std::path::{Path, PathBuf};

use crate::toolchain::Optimise;

/// The libraries a unit may belong to, in link order: each needs the ones
/// after it.
pub const LIBRARIES: &[&str] = &["cli", "source", "core"];

pub struct Unit {
    /// The file's stem: `core_parser` for src/units/core_parser.cpp.
    pub name: String,
    pub path: PathBuf,
    pub library: String,
    pub optimise: Optimise,
    /// The included sources, resolved against src/.
    pub sources: Vec<PathBuf>,
}

/// Every unit in `src/units`, sorted by name.
pub fn read_units(src: &Path) -> Result<Vec<Unit>, String> {
    let dir = src.join("units");
    let entries =
        fs::read_dir(&dir).map_err(|e| format!("cannot read {}: {}", dir.display(), e))?;
    let mut paths: Vec<PathBuf> = entries
        .filter_map(|entry| entry.ok().map(|e| e.path()))
        .filter(|p| p.extension().map_or(false, |e| e == "cpp"))
        .collect();
    paths.sort();
    paths.into_iter().map(|p| read_unit(src, p)).collect()
}

fn read_unit(src: &Path, path: PathBuf) -> Result<Unit, String> {
    let text =
        fs::read_to_string(&path).map_err(|e| format!("cannot read {}: {}", path.display(), e))?;
    let name = path
        .file_stem()
        .map(|s| s.to_string_lossy().into_owned())
        .unwrap_or_default();
    let mut setting = None;
    let mut sources = Vec::new();
    for line in text.lines() {
        if let Some(rest) = line.strip_prefix("// unit: ") {
            setting = parse_setting(rest);
            if setting.is_none() {
                return Err(format!("{}: bad line `{}`", path.display(), line));
            }
        } else if let Some(rest) = line.strip_prefix("#include \"") {
            if let Some(included) = rest.strip_suffix('"') {
                sources.push(src.join(included));
            }
        }
    }
    let (library, optimise) = setting.ok_or_else(|| {
        format!(
            "{}: no `// unit: library=core|source|cli optimise=hot|cold` line",
            path.display()
        )
    })?;
    Ok(Unit {
        name,
        path,
        library,
        optimise,
        sources,
    })
}

fn parse_setting(text: &str) -> Option<(String, Optimise)> {
    let mut words = text.split(' ');
    let library = words.next()?.strip_prefix("library=")?;
    let optimise = Optimise::parse(words.next()?.strip_prefix("optimise=")?)?;
    if words.next().is_some() || !LIBRARIES.contains(&library) {
        return None;
    }
    Some((library.to_string(), optimise))
}
