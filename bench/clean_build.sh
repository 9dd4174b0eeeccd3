#!/usr/bin/env bash
# Clean builds, side by side in one run: the quorel crate (build.rs compiling
# the C++ core, then the shim) and the syn 1 + quote + proc-macro2 stack
# (bench/syn_baseline, a minimal attribute macro on it, built offline from
# the Debian registry in /usr/share/cargo/registry), each from an empty
# target directory, on 2 cores and on all cores.
#   bench/clean_build.sh [RUNS]        (default 5; needs hyperfine, python3)
# Both build as a dependency would (no incremental compilation). build.rs
# runs at most NUM_JOBS compilers at once; cargo sets NUM_JOBS from -j.
# Then the C++ compile on its own: the CPU seconds of the commands build.rs
# ran, each unit compiled again alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
work="$root/target-bench-clean"
export PATH="$HOME/.cargo/bin:$PATH"
export CARGO_INCREMENTAL=0
all="$(nproc)"
registry=/usr/share/cargo/registry
debian=(--config "source.crates-io.replace-with=\"debian\""
        --config "source.debian.directory=\"$registry\"")
json="$(mktemp)"
log="$(mktemp)"
trap 'rm -f "$json" "$log"' EXIT

quorel="cargo build --offline --quiet --manifest-path '$root/Cargo.toml' --target-dir '$work/quorel'"
syn="cargo build --offline --quiet --manifest-path '$root/bench/syn_baseline/Cargo.toml' \
--target-dir '$work/syn' ${debian[*]@Q}"
# Resolve the baseline's lock file once, outside the timing.
eval "$syn" && rm -rf "$work"

hyperfine --runs "$runs" --export-json "$json" \
  --prepare "rm -rf '$work'" \
  -n "quorel, 2 cores" "taskset -c 0,1 $quorel -j2" \
  -n "syn stack, 2 cores" "taskset -c 0,1 $syn -j2" \
  -n "quorel, $all cores" "$quorel -j$all" \
  -n "syn stack, $all cores" "$syn -j$all" --show-output >"$log" 2>&1 ||
  { tail -40 "$log"; exit 1; }

python3 - "$json" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
print("| build | wall mean | min | max | CPU (user + system) |")
print("|---|---:|---:|---:|---:|")
for r in results:
    print(f"| {r['command']} | {r['mean']:.2f} s ± {r['stddev']:.2f} | {r['min']:.2f} s "
          f"| {r['max']:.2f} s | {r['user'] + r['system']:.2f} s |")
by = {r["command"]: r["mean"] for r in results}
for cores in ("2 cores", [k for k in by if k.startswith("quorel, ") and "2 cores" not in k][0][8:]):
    print(f"\nquorel ÷ syn stack, {cores}: {by['quorel, ' + cores] / by['syn stack, ' + cores]:.2f}×", end="")
print()
EOF

# The C++ compile alone: build.rs records each unit's command next to its
# object; run each again, one at a time, and add up the CPU time.
rm -rf "$work"
eval "$quorel"
echo
total=0
for stamp in "$work"/quorel/debug/build/quorel-*/out/obj/*.command; do
  unit="$(basename "$stamp" .command)"
  read -r -a words <"$stamp" || true  # no final newline
  # /usr/bin/time writes its line to standard error, after the compiler's.
  cpu="$( (/usr/bin/time -f '%U %S' "${words[@]}" 2>&1 >/dev/null) | tail -1)"
  secs="$(echo "$cpu" | awk '{print $1 + $2}')"
  echo "C++ unit $unit: $secs CPU-seconds"
  total="$(echo "$total $secs" | awk '{print $1 + $2}')"
done
echo "C++ compile, all units: $total CPU-seconds"
rm -rf "$work"
