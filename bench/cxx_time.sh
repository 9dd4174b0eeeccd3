#!/bin/sh
# A C++ compiler wrapper for the build benchmark: runs the compiler named by
# its arguments and appends "USER SYSTEM COMMAND" (CPU seconds of that
# compile) to the file QUOREL_BENCH_CXX_LOG names.
#   CXX="bench/cxx_time.sh c++" QUOREL_BENCH_CXX_LOG=cxx.log cargo build ...
if [ -z "${QUOREL_BENCH_CXX_LOG:-}" ]; then
  exec "$@"
fi
exec /usr/bin/time -a -o "$QUOREL_BENCH_CXX_LOG" -f '%U %S %C' "$@"
