#!/usr/bin/env python3
"""The macro inside rustc, side by side with two baselines.

Builds the same generated crates (bench/generate.h: a trait of N async methods
and its impl) four ways, in one run and interleaved so that a busy machine
slows all alike:

  quorel      #[quorel::quorel], its crate built with QUOREL_TIMING set, which
              turns on the shim's timer
  identity    #[bench_identity::identity]  (bench/baselines/identity)
  token_copy  #[bench_token_copy::token_copy]  (bench/baselines/token_copy)
  syn_parse   #[bench_syn_parse::syn_parse]  (bench/baselines/syn_parse: syn
              parses the item, quote prints it; syn from the Debian registry)

Each macro times its own calls (QUOREL_TIMING_FILE); the warm-up trait and
impl at the top of every crate are left out, the trait and impl of N methods
are summed and divided by N: microseconds per method. The table gives the
median over the repetitions, quorel's phases (read: flattening the input,
core: the C++ expansion, build: the output tokens) and the ratio quorel /
token_copy. `check_s` is the wall time of `cargo check` of the crate.
`--svg FILE` draws the realistic body's µs per method against N.

Then the peak memory of rustc (`--memory-methods`, default 5,000; 0 skips it)
on the crate of that many methods (realistic body), for each macro and the
same code written by hand with no macro at all: for quorel, `handwritten`, the
crate quorel-expand prints for quorel's; for token_copy, whose expansion is
its input, `plain`, the generated crate without the attribute (native async
fns in the trait). Two peaks, each the maximum resident size of the process
and its children (wait4): `expanding`, rustc run directly with
`--emit=dep-info`, which stops once macros are expanded, and `checking`, the
whole `cargo check`. The table gives the medians over the repetitions and each
macro's excess over its own hand-written equivalent.

Then the instructions of the macro calls inside rustc (`--instructions-methods`,
default 100; 0 skips it): rustc expanding the crate of that many methods under
callgrind, counting only inside each macro's entry point, so the compiler's
side of every bridge call is included and the machine's load is not. Per
method, the warm-up trait's one method included.

usage: bench/compiler_bench.py [--methods 100,1000,5000] [--bodies realistic,self_dense]
                               [--reps 5] [--work DIR] [--cpu LIST]
                               [--memory-methods 5000] [--instructions-methods 100]
                               [--expand-bin build/quorel-expand] [--svg FILE] [--json FILE]
"""

import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
VARIANTS = {
    "quorel": ("quorel = {{ path = {root!r} }}", "#[quorel::quorel]"),
    "identity": (
        "bench_identity = {{ path = {identity!r} }}",
        "#[bench_identity::identity]",
    ),
    "token_copy": (
        "bench_token_copy = {{ path = {token_copy!r} }}",
        "#[bench_token_copy::token_copy]",
    ),
    "syn_parse": (
        "bench_syn_parse = {{ path = {syn_parse!r} }}",
        "#[bench_syn_parse::syn_parse]",
    ),
    # Not one of the four: reads like token_copy, returns the input.
    "token_read": (
        "bench_token_copy = {{ path = {token_copy!r} }}",
        "#[bench_token_copy::token_read]",
    ),
}
DEFAULT_VARIANTS = "quorel,identity,token_copy,syn_parse"
MEMORY_VARIANTS = ("quorel", "handwritten", "token_copy", "plain")
# Each macro's crate and the same code written by hand.
HAND_WRITTEN = {"quorel": "handwritten", "token_copy": "plain"}
WARMUP_CALLS = 2


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def crate_name(variant, body, methods):
    return f"{variant}_{body}_{methods}"


def write_crate(crates, name, dependency, gen, attribute, methods, body):
    src = crates / name / "src"
    src.mkdir(parents=True, exist_ok=True)
    (crates / name / "Cargo.toml").write_text(
        f"[package]\nname = \"{name}\"\nversion = \"0.0.0\"\nedition = \"2021\"\n"
        f"publish = false\n\n[dependencies]\n{dependency}\n"
    )
    with open(src / "lib.rs", "wb") as out:
        run([str(gen), attribute, str(methods), body], stdout=out)
    return src / "lib.rs"


def write_workspace(work, variants, methods_list, bodies, memory_methods, instructions_methods,
                    expand_bin):
    gen = work / "gen_crate"
    run(["g++", "-O2", "-std=c++17", "-o", str(gen), str(ROOT / "bench" / "gen_crate.cpp")])
    crates = work / "crates"
    if crates.exists():
        shutil.rmtree(crates)
    paths = {
        "root": str(ROOT),
        "identity": str(ROOT / "bench" / "baselines" / "identity"),
        "token_copy": str(ROOT / "bench" / "baselines" / "token_copy"),
        "syn_parse": str(ROOT / "bench" / "baselines" / "syn_parse"),
    }
    wanted = {(v, b, m) for v in variants for b in bodies for m in methods_list}
    if instructions_methods:
        wanted |= {(v, b, instructions_methods) for v in variants for b in bodies}
    if memory_methods:
        wanted |= {(v, "realistic", memory_methods) for v in MEMORY_VARIANTS if v in VARIANTS}
    for variant, body, methods in sorted(wanted):
        dependency, attribute = VARIANTS[variant]
        write_crate(crates, crate_name(variant, body, methods), dependency.format(**paths), gen,
                    attribute, methods, body)
    if memory_methods:
        # quorel's crate with every item replaced by its expansion, laid out
        # by rustfmt as a person would write it (rustc is much slower on
        # one line of megabytes).
        source = crates / crate_name("quorel", "realistic", memory_methods) / "src" / "lib.rs"
        name = crate_name("handwritten", "realistic", memory_methods)
        lib = write_crate(crates, name, "", gen, "", memory_methods, "realistic")
        with open(lib, "wb") as out:
            run([str(expand_bin), "--format", str(source)], stdout=out)
        write_crate(crates, crate_name("plain", "realistic", memory_methods), "", gen, "",
                    memory_methods, "realistic")
    (work / "Cargo.toml").write_text(
        "[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n"
    )
    # syn and quote for syn_parse, offline.
    (work / ".cargo").mkdir(exist_ok=True)
    (work / ".cargo" / "config.toml").write_text(
        "[source.crates-io]\nreplace-with = \"debian\"\n\n"
        "[source.debian]\ndirectory = \"/usr/share/cargo/registry\"\n"
    )


def parse_calls(path):
    calls = []
    if not path.exists():
        return calls
    for line in path.read_text().splitlines():
        words = line.split()
        fields = {}
        for word in words[1:]:
            key, _, value = word.partition("=")
            fields[key] = float(value)
        calls.append(fields)
    return calls


def measure(work, name, env, cpu):
    lib = work / "crates" / name / "src" / "lib.rs"
    lib.touch()
    times = work / "timing.txt"
    if times.exists():
        times.unlink()
    env = dict(env, QUOREL_TIMING_FILE=str(times))
    cmd = ["cargo", "check", "--offline", "--quiet", "-p", name]
    if cpu:
        cmd = ["taskset", "-c", cpu] + cmd
    start = time.perf_counter()
    run(cmd, cwd=work, env=env, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    calls = parse_calls(times)
    if len(calls) != WARMUP_CALLS + 2:
        sys.exit(f"{name}: expected {WARMUP_CALLS + 2} timed calls, got {len(calls)}")
    measured = calls[WARMUP_CALLS:]
    summed = {}
    for call in measured:
        for key, value in call.items():
            summed[key] = summed.get(key, 0.0) + value
    summed["check_s"] = wall
    return summed


def wait_peak(cmd, cwd, env, what):
    """Runs `cmd`; the largest resident size, in MiB, of it and its children."""
    child = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{what} failed ({child.returncode}): {' '.join(cmd)}")
    return usage.ru_maxrss / 1024.0  # KiB on Linux


def macro_library(work, crate):
    """The proc-macro library cargo built for `crate` (a file name prefix)."""
    found = sorted((work / "target" / "debug" / "deps").glob(f"lib{crate}-*.so"))
    if not found:
        sys.exit(f"no {crate} library under {work / 'target'}")
    return found[-1]


# The crate of each variant's macro.
MACRO_CRATES = {
    "quorel": "quorel",
    "identity": "bench_identity",
    "token_copy": "bench_token_copy",
    "token_read": "bench_token_copy",
    "syn_parse": "bench_syn_parse",
}


def expansion_command(work, variant, name, cpu):
    lib = work / "crates" / name / "src" / "lib.rs"
    cmd = ["rustc", "--edition", "2021", "--crate-type", "lib", "--crate-name", name,
           "--emit=dep-info", "-o", str(work / f"{name}.d"), "-A", "warnings", str(lib)]
    crate = MACRO_CRATES.get(variant)
    if crate:
        cmd += ["--extern", f"{crate}={macro_library(work, crate)}"]
    return (["taskset", "-c", cpu] if cpu else []) + cmd


def check_command(name, cpu):
    cmd = ["cargo", "check", "--offline", "--quiet", "-p", name]
    return (["taskset", "-c", cpu] if cpu else []) + cmd


def memory_table(work, env, cpu, methods, reps):
    env = dict(env, QUOREL_TIMING_FILE=os.devnull)
    samples = {(v, k): [] for v in MEMORY_VARIANTS for k in ("expanding", "checking")}
    for rep in range(reps):
        shift = rep % len(MEMORY_VARIANTS)
        for variant in MEMORY_VARIANTS[shift:] + MEMORY_VARIANTS[:shift]:
            name = crate_name(variant, "realistic", methods)
            samples[(variant, "expanding")].append(
                wait_peak(expansion_command(work, variant, name, cpu), work, env, name))
            (work / "crates" / name / "src" / "lib.rs").touch()
            samples[(variant, "checking")].append(
                wait_peak(check_command(name, cpu), work, env, name))
        print(f"memory repetition {rep + 1}/{reps} done", file=sys.stderr)
    peak = {key: statistics.median(s) for key, s in samples.items()}
    print()
    print(f"Peak memory of rustc on the N = {methods:,} crate (realistic), median of {reps}, MiB:")
    print()
    print("| | expanding | over its hand-written equivalent | checking | over its hand-written equivalent |")
    print("|---|---:|---:|---:|---:|")
    for variant in MEMORY_VARIANTS:
        equivalent = HAND_WRITTEN.get(variant)
        row = f"| {variant}"
        for kind in ("expanding", "checking"):
            value = peak[(variant, kind)]
            excess = f"{value - peak[(equivalent, kind)]:+.0f}" if equivalent else "-"
            row += f" | {value:.0f} | {excess}"
        print(row + " |")
    return {f"{variant} {kind}": value for (variant, kind), value in peak.items()}


# Each macro's entry point, as callgrind names it.
ENTRY_POINTS = {
    "quorel": "quorel::quorel",
    "identity": "bench_identity::identity",
    "token_copy": "bench_token_copy::token_copy",
    "token_read": "bench_token_copy::token_read",
    "syn_parse": "bench_syn_parse::syn_parse",
}

# quorel's phases in the shim (shim/lib.rs): flattening the input, the C++
# core, rebuilding the answer; what each includes of the bridge calls it makes.
QUOREL_PHASES = ("quorel::Encoder::stream", "quorel_expand", "quorel::decode")


def callgrind_instructions(cmd, entry, cwd, env, phases=()):
    """The instructions inside `entry`, and inside each of `phases` (inclusive)."""
    # The toolchain's own rustc: the rustup proxy would run it as a child,
    # which callgrind does not follow.
    sysroot = subprocess.run(["rustc", "--print", "sysroot"], check=True, capture_output=True,
                             text=True, env=env).stdout.strip()
    cmd = [str(Path(sysroot) / "bin" / "rustc")] + cmd[1:]
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "callgrind.out"
        run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
             f"--toggle-collect={entry}"] + cmd, cwd=cwd, env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        total = None
        for line in out.read_text().splitlines():
            if line.startswith("summary:"):
                total = int(line.split()[1])
        if total is None:
            sys.exit(f"callgrind wrote no summary for {' '.join(cmd)}")
        if not phases:
            return total, []
        listing = subprocess.run(["callgrind_annotate", "--inclusive=yes", str(out)],
                                 check=True, capture_output=True, text=True).stdout
        found = []
        for phase in phases:
            counts = [int(line.split()[0].replace(",", "")) for line in listing.splitlines()
                      if f":{phase} [" in line or f":{phase}(" in line]
            found.append(max(counts) if counts else 0)
        return total, found


def instructions_table(work, env, variants, bodies, methods):
    env = dict(env, QUOREL_TIMING_FILE=os.devnull)
    print()
    print(f"Instructions of the macro calls inside rustc, N = {methods:,}, per method:")
    print()
    print("| body | " + " | ".join(variants) + " | quorel read / core / build | quorel ÷ token_copy |")
    print("|---|" + "---:|" * len(variants) + "---|---:|")
    table = {}
    for body in bodies:
        per = {}
        split = []
        for variant in variants:
            name = crate_name(variant, body, methods)
            phases = QUOREL_PHASES if variant == "quorel" else ()
            total, found = callgrind_instructions(expansion_command(work, variant, name, ""),
                                                  ENTRY_POINTS[variant], work, env, phases)
            per[variant] = total / (methods + 1)
            if found:
                split = [f / (methods + 1) for f in found]
        row = f"| {body} | " + " | ".join(f"{per[v]:,.0f}" for v in variants)
        row += " | " + (" / ".join(f"{f:,.0f}" for f in split) if split else "-")
        if "quorel" in per and "token_copy" in per:
            row += f" | {per['quorel'] / per['token_copy']:.2f}×"
        else:
            row += " | -"
        print(row + " |")
        table[body] = dict(per, **{f"quorel {p}": f for p, f in zip(("read", "core", "build"),
                                                                     split)})
    return table


def timing_table(work, env, args, variants, bodies, methods_list):
    results = {}
    order = variants
    for rep in range(args.reps):
        for body in bodies:
            for methods in methods_list:
                # Rotate the order so that no variant always runs first.
                shift = rep % len(order)
                for variant in order[shift:] + order[:shift]:
                    name = crate_name(variant, body, methods)
                    sample = measure(work, name, env, args.cpu)
                    results.setdefault((variant, body, methods), []).append(sample)
        print(f"repetition {rep + 1}/{args.reps} done", file=sys.stderr)

    def median(variant, body, methods, key):
        samples = results[(variant, body, methods)]
        return statistics.median(s.get(key, 0.0) for s in samples)

    header = "| body | N | " + " | ".join(f"{v} µs/method" for v in variants)
    header += " | quorel read / core / build | quorel ÷ token_copy | check s (" + ", ".join(variants) + ") |"
    print(header)
    print("|---|---:|" + "---:|" * len(variants) + "---|---:|---|")
    table = {}
    for body in bodies:
        for methods in methods_list:
            per = {v: median(v, body, methods, "total_us") / methods for v in variants}
            table[f"{body} {methods}"] = per
            row = f"| {body} | {methods} | " + " | ".join(f"{per[v]:.1f}" for v in variants)
            if "quorel" in per:
                row += " | " + " / ".join(
                    f"{median('quorel', body, methods, k) / methods:.1f}"
                    for k in ("read_us", "core_us", "build_us"))
            else:
                row += " | -"
            if "quorel" in per and "token_copy" in per:
                row += f" | {per['quorel'] / per['token_copy']:.2f}×"
            else:
                row += " | -"
            row += " | " + " / ".join(f"{median(v, body, methods, 'check_s'):.2f}" for v in variants)
            print(row + " |")
    return table


# The lines of the chart: each variant's colour and name.
CHART_LINES = {
    "quorel": ("#d62728", "quorel"),
    "token_copy": ("#1f77b4", "token copy"),
    "syn_parse": ("#2ca02c", "syn parse + quote"),
}


def write_svg(path, table, methods_list, body="realistic"):
    """µs per method against N (logarithmic), one line per macro."""
    lines = {v: [(n, table[f"{body} {n}"][v]) for n in methods_list]
             for v in CHART_LINES if v in table[f"{body} {methods_list[0]}"]}
    width, height, left, right, top, bottom = 640, 360, 60, 150, 30, 50
    top_value = max(y for points in lines.values() for _, y in points) * 1.15
    step = next(s for s in (10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000) if top_value / s <= 8)
    low, high = math.log10(min(methods_list)), math.log10(max(methods_list))
    # A margin on both sides keeps the end points off the axes.
    margin = ((high - low) or 1.0) * 0.08
    low, high = low - margin, high + margin
    span = high - low

    def x(n):
        return left + (math.log10(n) - low) / span * (width - left - right)

    def y(v):
        return height - bottom - v / top_value * (height - top - bottom)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{left}" y="18" font-size="14">Inside rustc: µs per method ({body} body, '
           f'median), against N</text>']
    tick = 0
    while tick <= top_value:
        out.append(f'<line x1="{left}" x2="{width - right}" y1="{y(tick):.1f}" y2="{y(tick):.1f}" '
                   f'stroke="#ddd"/>')
        out.append(f'<text x="{left - 6}" y="{y(tick) + 4:.1f}" text-anchor="end">{tick}</text>')
        tick += step
    for n in methods_list:
        out.append(f'<text x="{x(n):.1f}" y="{height - bottom + 18}" text-anchor="middle">'
                   f'{n:,}</text>')
    out.append(f'<text x="{(left + width - right) / 2}" y="{height - 12}" text-anchor="middle">'
               f'N (methods in the trait and in the impl)</text>')
    out.append(f'<line x1="{left}" x2="{left}" y1="{top}" y2="{height - bottom}" stroke="black"/>')
    out.append(f'<line x1="{left}" x2="{width - right}" y1="{height - bottom}" '
               f'y2="{height - bottom}" stroke="black"/>')
    for row, (variant, points) in enumerate(lines.items()):
        colour, name = CHART_LINES[variant]
        path_points = " ".join(f"{x(n):.1f},{y(v):.1f}" for n, v in points)
        out.append(f'<polyline points="{path_points}" fill="none" stroke="{colour}" '
                   f'stroke-width="2"/>')
        for n, v in points:
            out.append(f'<circle cx="{x(n):.1f}" cy="{y(v):.1f}" r="3" fill="{colour}"/>')
            out.append(f'<text x="{x(n):.1f}" y="{y(v) - 7:.1f}" text-anchor="middle" '
                       f'fill="{colour}">{v:.0f}</text>')
        legend_y = top + 20 + row * 20
        out.append(f'<line x1="{width - right + 15}" x2="{width - right + 35}" y1="{legend_y - 4}" '
                   f'y2="{legend_y - 4}" stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{width - right + 40}" y="{legend_y}">{name}</text>')
    out.append("</svg>")
    Path(path).write_text("\n".join(out) + "\n", encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--methods", default="100,1000,5000")
    parser.add_argument("--bodies", default="realistic,self_dense")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--work", default=str(ROOT / "target-bench-compiler"))
    parser.add_argument("--cpu", default="", help="taskset CPU list for the measured builds")
    parser.add_argument("--variants", default=DEFAULT_VARIANTS,
                        help="also token_read: reads every token, returns the input")
    parser.add_argument("--memory-methods", type=int, default=5000,
                        help="N of the peak-memory table; 0 skips it")
    parser.add_argument("--instructions-methods", type=int, default=100,
                        help="N of the callgrind table; 0 skips it")
    parser.add_argument("--expand-bin", default=str(ROOT / "build" / "quorel-expand"),
                        help="quorel-expand, which writes the hand-written crate")
    parser.add_argument("--svg", help="draw µs per method against N into this file")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    # `--methods ""` measures memory only.
    methods_list = [int(m) for m in args.methods.split(",") if m]
    bodies = args.bodies.split(",")
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    variants = args.variants.split(",")
    write_workspace(work, variants, methods_list, bodies, args.memory_methods,
                    args.instructions_methods, args.expand_bin)

    # QUOREL_TIMING turns quorel's timer on as its crate compiles.
    env = dict(os.environ, CARGO_INCREMENTAL="0", CARGO_TARGET_DIR=str(work / "target"),
               QUOREL_TIMING="1")
    # Builds the macros (and quorel's C++ core) once, unmeasured.
    run(["cargo", "check", "--offline", "--quiet", "--workspace"], cwd=work, env=env,
        stderr=subprocess.DEVNULL)

    figures = {"load": [os.getloadavg()[0]]}
    if methods_list:
        figures["time"] = timing_table(work, env, args, variants, bodies, methods_list)
        if args.svg:
            write_svg(args.svg, figures["time"], methods_list)

    if args.memory_methods:
        figures["memory"] = memory_table(work, env, args.cpu, args.memory_methods, args.reps)

    if args.instructions_methods:
        figures["instructions"] = instructions_table(work, env, variants, bodies,
                                                     args.instructions_methods)
    figures["load"].append(os.getloadavg()[0])
    if args.json:
        Path(args.json).write_text(json.dumps(figures, indent=1))

if __name__ == "__main__":
    main()
