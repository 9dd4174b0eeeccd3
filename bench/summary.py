#!/usr/bin/env python3
"""Every target against today's figure, from the JSON files of one run of
bench/run_all.sh (core_cost.py, compiler_bench.py and build_bench.py).

usage: bench/summary.py DIR [--write bench/README.md]

With --write, the table replaces the one between the `figures` markers of
that file.
"""

import argparse
import datetime
import json
import math
import os
import platform
import subprocess
from pathlib import Path

BEGIN = "<!-- figures: begin (bench/run_all.sh writes this part) -->"
END = "<!-- figures: end -->"


def verdict(met):
    return "met" if met else "missed"


def rows(core, compiler, build):
    out = []
    time = compiler["time"]
    sizes = sorted({int(key.split()[1]) for key in time})
    for body in ("realistic", "self_dense"):
        ratios = [time[f"{body} {n}"]["quorel"] / time[f"{body} {n}"]["token_copy"] for n in sizes]
        per = " / ".join(f"{time[f'{body} {n}']['quorel']:.0f}" for n in sizes)
        copy = " / ".join(f"{time[f'{body} {n}']['token_copy']:.0f}" for n in sizes)
        out.append((f"inside rustc, µs per method, {body}, N = "
                    + " / ".join(f"{n:,}" for n in sizes),
                    f"{' / '.join(f'{r:.2f}×' for r in ratios)} (quorel {per}, token copy {copy})",
                    "≤ 1.0× token copy", verdict(max(ratios) <= 1.0)))
    instructions = compiler.get("instructions", {}).get("realistic")
    if instructions:
        ratio = instructions["quorel"] / instructions["token_copy"]
        out.append(("inside rustc, instructions per method, realistic, N = 100",
                    f"{ratio:.2f}× ({instructions['quorel']:,.0f} against "
                    f"{instructions['token_copy']:,.0f})",
                    "≤ 1.0× token copy", verdict(ratio <= 1.0)))
    memory = compiler.get("memory")
    if memory:
        ours = memory["quorel expanding"] - memory["handwritten expanding"]
        theirs = memory["token_copy expanding"] - memory["plain expanding"]
        out.append(("rustc's peak while expanding N = 5,000, over the hand-written equivalent",
                    f"{ours:+.0f} MiB (token copy {theirs:+.0f} MiB)",
                    "≤ token copy's", verdict(ours <= theirs)))
    for body, figures in core.items():
        per_tree = figures["instructions_per_tree"]
        out.append((f"core instructions per input tree, {body}, N = 100", f"{per_tree:,.0f}",
                    "≤ 600", verdict(per_tree <= 600)))
        blocks = figures["heap_blocks"]
        # Linear growth would be a hundredfold from N = 100 to 10,000.
        out.append((f"core heap blocks per call pair, {body}, N = 100 / 1,000 / 10,000",
                    " / ".join(f"{b:,}" for b in blocks), "logarithmic in N",
                    verdict(blocks[-1] <= blocks[0] + 4 * math.log2(100))))
        out.append((f"core peak beyond the input, {body}, N = 10,000",
                    f"{figures['peak_MiB']:.0f} MiB", "≤ 128 MiB",
                    verdict(figures["peak_MiB"] <= 128)))
    builds, ratios = build["builds"], build["ratios"]
    cores = build["cores"]
    out.append((f"clean build of the crate ÷ the syn stack's, {cores} cores",
                f"{ratios['crate ÷ syn stack']:.2f}× ({builds['crate']['wall']:.2f} s against "
                f"{builds['syn stack']['wall']:.2f} s)", "≤ 1.0×",
                verdict(ratios["crate ÷ syn stack"] <= 1.0)))
    out.append(("C++ compile of the crate, user + system of every compiler process",
                f"{ratios['C++ CPU-seconds']:.2f} CPU-seconds", "≤ 4",
                verdict(ratios["C++ CPU-seconds"] <= 4.0)))
    out.append((f"clean build of the tokio service, quorel ÷ boxed futures, {cores} cores",
                f"{ratios['service quorel ÷ boxed']:.2f}× "
                f"({builds['service, quorel']['wall']:.2f} s against "
                f"{builds['service, boxed']['wall']:.2f} s)", "≤ 1.3×",
                verdict(ratios["service quorel ÷ boxed"] <= 1.3)))
    return out


def machine():
    cpu = platform.machine()
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    cxx = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout
    rustc = subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout
    return (f"{os.cpu_count()} cores of an {cpu}, {cxx.splitlines()[0]}, "
            f"{' '.join(rustc.split()[:2])}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dir")
    parser.add_argument("--write", help="the file whose figures part to replace")
    args = parser.parse_args()
    folder = Path(args.dir)
    core = json.loads((folder / "core.json").read_text())
    compiler = json.loads((folder / "compiler.json").read_text())
    build = json.loads((folder / "build.json").read_text())
    loads = compiler["load"] + build["load"]
    lines = [f"From one run of `bench/run_all.sh` on {datetime.date.today()} ({machine()}; "
             f"load average {min(loads):.1f} to {max(loads):.1f} during the timed parts):",
             "",
             "| target | today | goal | |",
             "|---|---|---|---|"]
    lines += [f"| {what} | {today} | {goal} | {met} |" for what, today, goal, met in
              rows(core, compiler, build)]
    table = "\n".join(lines)
    print(table)
    if args.write:
        path = Path(args.write)
        text = path.read_text()
        start, end = text.index(BEGIN) + len(BEGIN), text.index(END)
        path.write_text(text[:start] + "\n" + table + "\n" + text[end:])


if __name__ == "__main__":
    main()
