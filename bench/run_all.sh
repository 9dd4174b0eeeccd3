#!/usr/bin/env bash
# Every figure of bench/README.md's table from one run of the current code:
# the core's cost (core_cost.py), the macro inside rustc and its chart
# (compiler_bench.py, bench/time_per_method.svg) and the clean builds
# (build_bench.py); then the table of targets (summary.py).
#   bench/run_all.sh           prints the table
#   bench/run_all.sh --write   also puts it into bench/README.md
# About half an hour; needs cmake, valgrind, python3 and the Debian crates
# in /usr/share/cargo/registry.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
export PATH="$HOME/.cargo/bin:$PATH"
out="$root/target-bench-all"
mkdir -p "$out"
write=()
if [ "${1:-}" = "--write" ]; then
  write=(--write bench/README.md)
fi

cmake --preset default >/dev/null
cmake --build --preset default --target quorel_bench quorel-expand >/dev/null
python3 bench/core_cost.py --build build --json "$out/core.json"
python3 bench/compiler_bench.py --methods 100,1000,5000 --reps 3 \
  --json "$out/compiler.json" --svg bench/time_per_method.svg
python3 bench/build_bench.py --runs 5 --json "$out/build.json"
echo
python3 bench/summary.py "$out" "${write[@]}"
