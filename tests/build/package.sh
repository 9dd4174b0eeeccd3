#!/usr/bin/env bash
# What crates.io users get is what we test: `cargo package` the crate, which
# must say nothing but what it did and carry no test, benchmark or fuzz code,
# unpack the .crate, build the user crate of tests/packaged against it with
# the real compiler and run it.
#   tests/build/package.sh ROOT WORK_DIR
set -euo pipefail
root="$1" work="$2"
rm -rf "$work"
mkdir -p "$work"
cargo package --offline --allow-dirty --list --manifest-path "$root/Cargo.toml" \
  >"$work/list" 2>"$work/list.log"
test_only="$(grep -E '(^|/)(tests|benches|bench|fuzz)/|_(test|bench|fuzz)(_util)?\.(h|cpp)$|_(test|bench|fuzz)_util\.' \
               "$work/list" || true)"
if [ -n "$test_only" ]; then
  echo "packaged test, benchmark or fuzz files:" $test_only
  exit 1
fi
# `include` lists files from the disk: one that git ignores is missing from
# every clone, so the package built from a clone would lack it.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  ignored="$(grep -v -x -e Cargo.lock -e Cargo.toml.orig -e .cargo_vcs_info.json "$work/list" |
             git -C "$root" check-ignore --no-index --stdin || true)"
  if [ -n "$ignored" ]; then
    echo "packaged files that git ignores (a clone lacks them):" $ignored
    exit 1
  fi
fi
# --no-verify: the user crate below is the build of the unpacked package.
cargo package --offline --allow-dirty --no-verify \
  --manifest-path "$root/Cargo.toml" --target-dir "$work/target" 2>"$work/package.log"
if grep -q -i "warning" "$work/list.log" "$work/package.log"; then
  echo "cargo package warns:"
  grep -h -i -A3 "warning" "$work/list.log" "$work/package.log"
  exit 1
fi
crate=("$work"/target/package/quorel-*.crate)
tar -xzf "${crate[0]}" -C "$work"
mv "$work"/quorel-*/ "$work/quorel"
cp -r "$root/tests/packaged" "$work/user"
cargo run --offline --quiet --manifest-path "$work/user/Cargo.toml" \
  --target-dir "$work/target"
echo "the package is silent, carries no test code, and a user crate runs against it"
