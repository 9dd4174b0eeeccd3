#!/usr/bin/env bash
# Compiles every unit of src/units/ with COMPILER as strict C++17
# (-std=c++17 -pedantic-errors), unoptimised to keep it quick: the language
# level the package promises, checked with each compiler CI has.
#   tests/build/cxx17.sh COMPILER ROOT OUT_DIR
set -euo pipefail
compiler="$1" root="$2" out="$3"
mkdir -p "$out"
for unit in "$root"/src/units/*.cpp; do
  name="$(basename "$unit" .cpp)"
  "$compiler" -std=c++17 -pedantic-errors -Wall -Wextra -Wno-unused-parameter -O0 \
    -DQUOREL_VERSION='"0"' -I"$root/src" -c "$unit" -o "$out/$name.o"
  echo "$compiler: $name ok"
done
