#!/usr/bin/env bash
# Compiles every unit of src/units/ with COMPILER as strict C++17
# (-std=c++17 -pedantic-errors) with -Wall -Wextra -Werror, as a user with
# those CXXFLAGS builds the crate: the language level the package promises,
# warning-free with each compiler CI has. Each unit at both levels build.rs
# compiles units at (core_build/toolchain.rs), since some warnings come only
# from the optimiser's analyses, and differ between them.
#   tests/build/cxx17.sh COMPILER ROOT OUT_DIR
set -euo pipefail
compiler="$1" root="$2" out="$3"
mkdir -p "$out"
for unit in "$root"/src/units/*.cpp; do
  name="$(basename "$unit" .cpp)"
  for level in -Og -O1; do
    "$compiler" -std=c++17 -pedantic-errors -Wall -Wextra -Werror "$level" \
      -DQUOREL_VERSION='"0"' -I"$root/src" -c "$unit" -o "$out/$name$level.o"
  done
  echo "$compiler: $name ok"
done
