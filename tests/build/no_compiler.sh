#!/usr/bin/env bash
# A compiler that does not run stops the build with one message that names
# it and says how to install one.
#   tests/build/no_compiler.sh ROOT TARGET_DIR
set -euo pipefail
root="$1" target_dir="$2"
rm -rf "$target_dir"
if CXX=/nonexistent/c++ cargo build --offline --quiet --lib \
     --manifest-path "$root/Cargo.toml" --target-dir "$target_dir" 2>"$target_dir.log"; then
  echo "the build succeeded without a compiler"; exit 1
fi
for text in 'the C++ compiler `/nonexistent/c++` named by CXX does not run' \
            'apt install g++' 'dnf install gcc-c++' 'apk add g++' 'xcode-select --install'; do
  grep -qF -- "$text" "$target_dir.log" || { echo "no \"$text\" in:"; cat "$target_dir.log"; exit 1; }
done
echo "a missing compiler is reported with how to install one"
