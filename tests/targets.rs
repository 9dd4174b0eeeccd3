//! The tests are targets of tests/Cargo.toml by name, not found by cargo:
//! one missing there would never be built or run.

use std::fs;
use std::path::Path;

#[test]
fn every_test_file_is_a_target() {
    let tests = Path::new(env!("CARGO_MANIFEST_DIR"));
    let manifest = fs::read_to_string(tests.join("Cargo.toml")).unwrap();
    let listed: Vec<&str> = manifest
        .lines()
        .filter_map(|l| l.strip_prefix("path = \""))
        .filter_map(|l| l.strip_suffix('"'))
        .collect();
    let mut missing = Vec::new();
    for entry in fs::read_dir(tests).unwrap() {
        let name = entry.unwrap().file_name().to_string_lossy().into_owned();
        if name.ends_with(".rs") && !listed.contains(&name.as_str()) {
            missing.push(name);
        }
    }
    assert!(
        missing.is_empty(),
        "not targets of tests/Cargo.toml: {:?}",
        missing
    );
}
