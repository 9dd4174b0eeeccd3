#!/usr/bin/env bash
# `cargo install` of the repository gives a quorel-expand that reports its
# version, expands a file and says why it cannot read one.
#   tests/build/cargo_install.sh ROOT WORK_DIR
set -euo pipefail
root="$1" work="$2"
rm -rf "$work"
mkdir -p "$work"
cargo install --offline --quiet --path "$root" --features cli --root "$work/root" \
  --target-dir "$work/target"
bin="$work/root/bin/quorel-expand"
"$bin" --version | grep -qx "quorel-expand $(sed -n 's/^version = "\(.*\)"$/\1/p' "$root/Cargo.toml" | head -1)"
cat >"$work/input.rs" <<'RUST'
#[quorel::quorel]
trait Store {
    async fn get(&self) -> u32;
}
RUST
"$bin" "$work/input.rs" >"$work/output.rs"
grep -q "^        Self: 'quorel;$" "$work/output.rs" ||
  { echo "unexpected expansion:"; cat "$work/output.rs"; exit 1; }
if "$bin" "$work/missing.rs" 2>"$work/error.txt"; then
  echo "reading a missing file succeeded"; exit 1
fi
grep -q "cannot read '.*missing.rs': No such file or directory" "$work/error.txt" ||
  { echo "unexpected error:"; cat "$work/error.txt"; exit 1; }
echo "installed quorel-expand works"
