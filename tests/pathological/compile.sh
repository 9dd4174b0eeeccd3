#!/usr/bin/env bash
# Builds the pathological programs (src/lib/pathological_test.cpp) with the
# real compiler, each with #[quorel] and without it (native async fns in
# traits, the baseline), and runs quorel-expand on each with an 8 MiB stack.
#
#   compile.sh QUOREL_TESTS QUOREL_EXPAND SOURCE_DIR WORK_DIR
#
# Prints one row per program: what quorel-expand did (expanded, refused) and
# what the compiler did with the macro and without it: ok, error (a clean
# diagnostic; its first line is shown), stack overflow, signal, ICE, panic,
# out of memory, timeout. Fails when quorel-expand crashes or reports an
# internal error, when the macro panics, or when the build with the macro
# crashes while the baseline does not. The compiler overflowing its own
# stack on the baseline as well is the compiler's limit, not the macro's.
#
# The baseline is built only when the build with the macro did not end in
# success or a clean error, unless QUOREL_PATHOLOGICAL_BASELINE=1 (the full
# table; the compiler takes minutes on some baselines).
set -uo pipefail

tests=$1 expand=$2 source=$3 work=$4
export PATH="$HOME/.cargo/bin:$PATH"
# Programs of 100,000 tokens: incremental caches and debug info would take
# gigabytes of disk.
export CARGO_INCREMENTAL=0 CARGO_PROFILE_DEV_DEBUG=0
: "${QUOREL_PATHOLOGICAL_TIMEOUT:=120}"   # seconds per build
: "${QUOREL_PATHOLOGICAL_MEMORY:=8388608}" # KiB of address space per build
: "${QUOREL_PATHOLOGICAL_BASELINE:=0}"

rm -rf "$work/src"
mkdir -p "$work/src/bin"
QUOREL_PATHOLOGICAL_DIR="$work/src/bin" "$tests" --gtest_filter=Pathological.WritesProgramsForTheCompiler >/dev/null ||
  { echo "writing the programs failed"; exit 1; }
cat >"$work/Cargo.toml" <<EOF
[package]
name = "pathological"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
quorel = { path = "$source" }

[workspace]
EOF
printf 'fn main() {}\n' >"$work/src/main.rs"
cargo build --offline --quiet --manifest-path "$work/Cargo.toml" --target-dir "$work/target" \
  --bin pathological 2>/dev/null ||
  { echo "building the macro failed"; exit 1; }

# Classifies one compiler run from its exit status and output.
verdict() {
  local status=$1 log=$2
  if [ "$status" -eq 0 ]; then echo ok
  elif [ "$status" -eq 124 ]; then echo timeout
  elif grep -q "proc macro panicked\|custom attribute panicked\|quorel: internal error" "$log"; then echo panic
  elif grep -q "internal compiler error" "$log"; then echo ICE
  elif grep -q "overflowed its stack" "$log"; then echo "stack overflow"
  elif grep -q "memory allocation of .* failed\|SIGKILL\|out of memory" "$log"; then echo "out of memory"
  elif grep -q "signal: " "$log"; then echo "signal: $(grep -o 'signal: [0-9]*' "$log" | head -1)"
  else echo "error: $(grep -m1 "^error" "$log" | sed "s/^error[^:]*: //" | cut -c1-80)"
  fi
}

build() {
  local bin=$1 log=$2
  (
    ulimit -v "$QUOREL_PATHOLOGICAL_MEMORY"
    timeout "$QUOREL_PATHOLOGICAL_TIMEOUT" cargo build --offline --manifest-path "$work/Cargo.toml" \
      --target-dir "$work/target" --bin "$bin" >"$log" 2>&1
  )
  verdict $? "$log"
}

crashed() { case "$1" in ok | error:*) return 1 ;; *) return 0 ;; esac; }

failures=0
mkdir -p "$work/logs"
printf '%-52s | %-9s | %6s | %-40s | %s\n' program quorel-expand secs "with #[quorel]" "without (baseline)"
for file in "$work"/src/bin/*_quorel.rs; do
  name=$(basename "$file" _quorel.rs)
  (ulimit -s 8192; "$expand" "$file" >"$work/logs/$name.expand" 2>&1)
  status=$?
  case $status in
    0) cli=expanded ;;
    1) cli=refused ;;
    *) cli="rc $status"; failures=$((failures + 1)) ;;
  esac
  start=$(date +%s%N)
  with=$(build "${name}_quorel" "$work/logs/$name.quorel.log")
  ms=$((($(date +%s%N) - start) / 1000000))
  secs="$((ms / 1000)).$((ms % 1000 / 100))"
  without="(not built)"
  if [ "$QUOREL_PATHOLOGICAL_BASELINE" = 1 ] || crashed "$with"; then
    without=$(build "${name}_native" "$work/logs/$name.native.log")
  fi
  printf '%-52s | %-9s | %6s | %-40s | %s\n' "$name" "$cli" "$secs" "${with:0:40}" "${without:0:60}"
  if [ "$with" = panic ] || { crashed "$with" && ! crashed "$without"; }; then
    echo "  FAIL: the macro made the compiler fail where the baseline did not ($work/logs/$name.quorel.log)"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
