#!/usr/bin/env bash
# Clean build of the quorel crate (build.rs compiling the C++ core, then the
# shim), from an empty target directory, on 2 cores and on all cores.
#   bench/clean_build.sh [RUNS]        (default 3; needs hyperfine)
# build.rs runs NUM_JOBS compilers at once; cargo sets NUM_JOBS from -j.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-3}"
target="$root/target-bench-clean"
export PATH="$HOME/.cargo/bin:$PATH"
cd "$root"
all="$(nproc)"
table="$(mktemp)"
hyperfine --runs "$runs" --export-markdown "$table" \
  --prepare "rm -rf '$target'" \
  -n "2 cores (taskset -c 0,1, -j2)" \
  "taskset -c 0,1 env CARGO_TARGET_DIR='$target' cargo build --offline --quiet -j2" \
  -n "all $all cores (-j$all)" \
  "env CARGO_TARGET_DIR='$target' cargo build --offline --quiet -j$all"
rm -rf "$target"
cat "$table"
rm -f "$table"
