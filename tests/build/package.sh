#!/usr/bin/env bash
# What crates.io users get is what we test: `cargo package` the crate,
# unpack the .crate, build the user crate of tests/packaged against it with
# the real compiler and run it.
#   tests/build/package.sh ROOT WORK_DIR
set -euo pipefail
root="$1" work="$2"
rm -rf "$work"
mkdir -p "$work"
# `include` lists files from the disk: one that git ignores is missing from
# every clone, so the package built from a clone would lack it.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  ignored="$(cargo package --offline --quiet --allow-dirty --list \
               --manifest-path "$root/Cargo.toml" |
             grep -v -x -e Cargo.lock -e Cargo.toml.orig -e .cargo_vcs_info.json |
             git -C "$root" check-ignore --no-index --stdin || true)"
  if [ -n "$ignored" ]; then
    echo "packaged files that git ignores (a clone lacks them):" $ignored
    exit 1
  fi
fi
# --no-verify: the user crate below is the build of the unpacked package.
cargo package --offline --quiet --allow-dirty --no-verify \
  --manifest-path "$root/Cargo.toml" --target-dir "$work/target"
crate=("$work"/target/package/quorel-*.crate)
tar -xzf "${crate[0]}" -C "$work"
mv "$work"/quorel-*/ "$work/quorel"
cp -r "$root/tests/packaged" "$work/user"
cargo run --offline --quiet --manifest-path "$work/user/Cargo.toml" \
  --target-dir "$work/target"
