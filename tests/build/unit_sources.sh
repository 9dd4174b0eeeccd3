#!/usr/bin/env bash
# Every C++ source under src/ and cli/ is included by exactly one unit of
# src/units/ (tests and their support, benchmarks, fuzz targets and
# cli/main.cpp excepted),
# and every file a unit includes exists.
#   tests/build/unit_sources.sh ROOT
set -euo pipefail
cd "$1"
included="$(mktemp)"
trap 'rm -f "$included"' EXIT
for unit in src/units/*.cpp; do
  grep -q '^// unit: library=\(core\|source\|cli\) optimise=\(hot\|cold\)$' "$unit" ||
    { echo "$unit: no \`// unit: library=core|source|cli optimise=hot|cold\` line"; exit 1; }
  sed -n 's|^#include "\(.*\)"$|\1|p' "$unit" | while read -r path; do
    file="$(realpath -m --relative-to=. "src/$path")"
    [ -f "$file" ] || { echo "$unit includes $path, which does not exist"; exit 1; }
    echo "$file $unit"
  done
done >"$included"
status=0
while read -r source; do
  units="$(awk -v f="$source" '$1 == f {print $2}' "$included")"
  count="$(echo -n "$units" | grep -c . || true)"
  if [ "$count" -eq 0 ]; then
    echo "$source is in no unit: add its #include to one of src/units/ (see its README.md)"
    status=1
  elif [ "$count" -gt 1 ]; then
    echo "$source is in $count units, keep one of:" $units
    status=1
  fi
done < <(find src cli -name '*.cpp' -not -path 'src/units/*' \
           -not -name '*_test.cpp' -not -name '*_test_util.cpp' -not -name '*_bench.cpp' \
           -not -name '*_fuzz.cpp' \
           -not -path 'cli/main.cpp' | sort)
exit $status
