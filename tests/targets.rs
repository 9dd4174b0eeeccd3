//! The tests and examples are targets of tests/Cargo.toml by name, not
//! found by cargo: one missing there would never be built or run.

use std::fs;
use std::path::Path;

#[test]
fn every_test_and_example_file_is_a_target() {
    let tests = Path::new(env!("CARGO_MANIFEST_DIR"));
    let manifest = fs::read_to_string(tests.join("Cargo.toml")).unwrap();
    let listed: Vec<&str> = manifest
        .lines()
        .filter_map(|l| l.strip_prefix("path = \""))
        .filter_map(|l| l.strip_suffix('"'))
        .collect();
    let mut missing = Vec::new();
    for (dir, prefix) in [
        (tests.to_path_buf(), ""),
        (tests.join("../examples"), "../examples/"),
    ] {
        for entry in fs::read_dir(&dir).unwrap() {
            let name = entry.unwrap().file_name().to_string_lossy().into_owned();
            if name.ends_with(".rs") && !listed.contains(&format!("{}{}", prefix, name).as_str()) {
                missing.push(format!("{}{}", prefix, name));
            }
        }
    }
    assert!(
        missing.is_empty(),
        "not targets of tests/Cargo.toml: {:?}",
        missing
    );
}
