#!/usr/bin/env python3
"""The C++ core's own cost on the compiler's path, from one run.

For the generated trait and impl of bench/generate.h, each expanded through
quorel_expand as the shim calls it (decoding the buffer, expanding, writing
the answer):

  instructions per input tree   callgrind, BM_CompilerCall at N = 100, counting
                                quorel_expand only (one iteration)
  heap blocks per call pair     BM_CompilerCallAllocations at N = 100, 1,000
                                and 10,000 (operator new; the answer buffer
                                grows by realloc, a logarithmic number more)
  peak beyond the input         BM_CompilerCallPeakMemory at N = 10,000, each
                                in a fresh process

usage: bench/core_cost.py [--build build] [--bodies 0,1] [--json FILE]
"""

import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

BODIES = {0: "realistic", 1: "self-dense"}


def bench(binary, pattern, extra=()):
    out = subprocess.run(
        [binary, f"--benchmark_filter={pattern}", "--benchmark_format=json", *extra],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


def instructions(binary, body):
    pattern = f"BM_CompilerCall/methods:100/self_dense:{body}$"
    trees = bench(binary, pattern, ["--benchmark_min_time=0.01"])[0]["trees"]
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "callgrind.out"
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        "--toggle-collect=quorel_expand", binary,
                        f"--benchmark_filter={pattern}", "--benchmark_min_time=0.01"],
                       check=True, capture_output=True)
        for line in out.read_text().splitlines():
            if line.startswith("summary:"):
                return int(line.split()[1]), int(trees)
    sys.exit("callgrind wrote no summary")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--bodies", default="0,1")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    binary = str(Path(args.build) / "quorel_bench")
    bodies = [int(b) for b in args.bodies.split(",")]

    figures = {BODIES[b]: {} for b in bodies}
    print("| | " + " | ".join(BODIES[b] for b in bodies) + " | target |")
    print("|---|" + "---:|" * len(bodies) + "---:|")
    row = []
    for body in bodies:
        ir, trees = instructions(binary, body)
        figures[BODIES[body]]["instructions_per_tree"] = ir / trees
        row.append(f"{ir / trees:,.0f} ({ir / 1e6:.1f} M / {trees:,})")
    print("| instructions per input tree, N = 100 | " + " | ".join(row) + " | ≤ 600 |")
    row = []
    for body in bodies:
        runs = bench(binary, f"BM_CompilerCallAllocations/methods:(100|1000|10000)/self_dense:{body}$")
        figures[BODIES[body]]["heap_blocks"] = [int(r["allocs"]) for r in runs]
        row.append(" / ".join(f"{int(r['allocs']):,}" for r in runs))
    print("| heap blocks per call pair, N = 100 / 1,000 / 10,000 | " + " | ".join(row)
          + " | logarithmic in N |")
    row = []
    for body in bodies:
        run = bench(binary, f"BM_CompilerCallPeakMemory/methods:10000/self_dense:{body}/")[0]
        row.append(f"{run['peak_extra_MiB']:.0f} MiB")
        figures[BODIES[body]]["peak_MiB"] = run["peak_extra_MiB"]
    print("| peak beyond the input, N = 10,000 | " + " | ".join(row) + " | ≤ 128 MiB |")
    if args.json:
        Path(args.json).write_text(json.dumps(figures, indent=1))


if __name__ == "__main__":
    main()
