#!/usr/bin/env bash
# A proc macro runs on the host: building it for another --target must use
# the host's C++ flags and none of the target's. `-m32` in the target
# variables would break the build here (no 32-bit C++ headers), and the
# command build.rs recorded for each unit must carry the host flag.
#   tests/build/host_flags.sh ROOT TARGET_DIR
set -euo pipefail
root="$1" target_dir="$2"
rm -rf "$target_dir"
env TARGET_CXXFLAGS=-m32 CXXFLAGS_i686-unknown-linux-gnu=-m32 \
    CXXFLAGS_i686_unknown_linux_gnu=-m32 TARGET_CXX="g++ -m32" \
    HOST_CXXFLAGS=-DQUOREL_HOST_FLAG \
  cargo build --offline --quiet --lib --target i686-unknown-linux-gnu \
    --manifest-path "$root/Cargo.toml" --target-dir "$target_dir"
commands=("$target_dir"/debug/build/quorel-*/out/obj/*.command)
[ -f "${commands[0]}" ] || { echo "no unit was compiled for the host"; exit 1; }
for command in "${commands[@]}"; do
  grep -q -- '-DQUOREL_HOST_FLAG' "$command" || { echo "$command lacks the host flag"; exit 1; }
  if grep -q -- '-m32' "$command"; then echo "$command has a target flag"; exit 1; fi
done
echo "host build of ${#commands[@]} units: host flags only"
