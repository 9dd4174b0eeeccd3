#!/usr/bin/env bash
# A bounded libFuzzer run over a copy of a checked-in corpus and the seeds
# fuzz/make_seeds.py makes from the repository's sources.
#
#   fuzz/run.sh FUZZER CORPUS_DIR SECONDS [libFuzzer flags...]
#
# CORPUS_DIR's name is the target's (lexer, parser, expand, wire); it holds
# only hand-made seeds and may be absent. The seeds go to a temporary
# directory, so the run never changes the checked-in ones; the wire seeds are
# encoded by the wire_seeds program built beside FUZZER. On a finding the input is printed (base64) and kept with
# the log under the temporary directory, whose path is printed.
set -uo pipefail
fuzzer=$1 corpus=$2 seconds=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/quorel-fuzz.XXXXXX")
mkdir -p "$work/corpus" "$work/artifacts"
if [ -d "$corpus" ]; then cp -r "$corpus"/. "$work/corpus/"; fi
python3 "$(dirname "$0")/make_seeds.py" "$(basename "$corpus")" "$work/corpus" \
  "$(dirname "$fuzzer")/wire_seeds" || exit 1
"$fuzzer" -max_total_time="$seconds" -runs=50000000 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" >"$work/log" 2>&1
status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$work/log"
if [ $status -ne 0 ]; then
  grep -E 'FINDING|ERROR|SUMMARY|runtime error' "$work/log" | head -20
  for artifact in "$work"/artifacts/*; do
    [ -f "$artifact" ] && echo "input $artifact: $(base64 -w0 "$artifact")"
  done
  echo "log and inputs kept in $work"
  exit 1
fi
rm -rf "$work"
