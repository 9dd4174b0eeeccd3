//! The shim's wire constants are generated from the table the core
//! includes; what can still go wrong is the table being read differently by
//! the two sides, so every line must be an entry, a comment, blank or one
//! of the empty defaults the core's includers rely on.

#[path = "../core_build/wire_format.rs"]
mod wire_format;

use std::fs;
use std::path::Path;

#[test]
fn every_entry_of_the_table_becomes_one_constant() {
    let table = Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("..")
        .join("src")
        .join(wire_format::TABLE);
    let def = fs::read_to_string(&table).unwrap();
    let rust = wire_format::rust_constants(&def).unwrap();
    let entries = def
        .lines()
        .filter(|l| l.trim_start().starts_with("QUOREL_WIRE_"))
        .count();
    assert_eq!(rust.matches("pub const ").count(), entries, "{}", rust);
    for line in [
        "pub const TAG_TEXT_AGAIN: u8 = 0x6;",
        "pub const STATUS_OUT_OF_MEMORY: u8 = 0x2;",
        "pub const DELIMITER_NONE: u8 = 0x3;",
        "pub const MAGIC: u32 = 0x314C5251;",
        "pub const CALL_SITE: u32 = 0xFFFFFFFF;",
    ] {
        assert!(
            rust.lines().any(|l| l == line),
            "{} missing from\n{}",
            line,
            rust
        );
    }
}

#[test]
fn lines_the_core_could_read_otherwise_are_refused() {
    for line in [
        "QUOREL_WIRE_TAG(Ident 0)",
        "QUOREL_WIRE_FLAG(Joint, 1)",
        "QUOREL_WIRE_TAG(Wide, 256)",
        "QUOREL_WIRE_WORD(Huge, 0x100000000)",
        "QUOREL_WIRE_TAG(Bad name, 1)",
        "QUOREL_WIRE_TAG(Ident, 0) // a trailing comment",
        "#define QUOREL_WIRE_TAG(name, value) kWire##name = value,",
        "#if 0",
        "/* a block comment */",
    ] {
        let def = format!("// fine\n\nQUOREL_WIRE_TAG(Ident, 0)\n{}\n", line);
        let error = wire_format::rust_constants(&def).unwrap_err();
        assert!(
            error.ends_with(&format!(":4: not an entry: `{}`", line)),
            "{}",
            error
        );
    }
}
