#!/usr/bin/env python3
"""The macro inside rustc, side by side with two baselines.

Builds the same generated crates (bench/generate.h: a trait of N async methods
and its impl) three ways, in one run and interleaved so that a busy machine
slows all three alike:

  quorel      #[quorel::quorel], with the shim's `timing` feature
  identity    #[bench_identity::identity]  (bench/baselines/identity)
  token_copy  #[bench_token_copy::token_copy]  (bench/baselines/token_copy)

Each macro times its own calls (QUOREL_TIMING_FILE); the warm-up trait and
impl at the top of every crate are left out, the trait and impl of N methods
are summed and divided by N: microseconds per method. The table gives the
median over the repetitions, quorel's phases (read: flattening the input,
core: the C++ expansion, build: the output tokens) and the ratio quorel /
token_copy. `check_s` is the wall time of `cargo check` of the crate.

usage: bench/compiler_bench.py [--methods 10,100,1000] [--bodies realistic,self_dense]
                               [--reps 5] [--work DIR] [--cpu LIST]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
VARIANTS = {
    "quorel": ("quorel = {{ path = {root!r}, features = [\"timing\"] }}", "#[quorel::quorel]"),
    "identity": (
        "bench_identity = {{ path = {identity!r} }}",
        "#[bench_identity::identity]",
    ),
    "token_copy": (
        "bench_token_copy = {{ path = {token_copy!r} }}",
        "#[bench_token_copy::token_copy]",
    ),
    # Not one of the three: reads like token_copy, returns the input.
    "token_read": (
        "bench_token_copy = {{ path = {token_copy!r} }}",
        "#[bench_token_copy::token_read]",
    ),
}
DEFAULT_VARIANTS = "quorel,identity,token_copy"
WARMUP_CALLS = 2


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def crate_name(variant, body, methods):
    return f"{variant}_{body}_{methods}"


def write_workspace(work, variants, methods_list, bodies):
    gen = work / "gen_crate"
    run(["g++", "-O2", "-std=c++17", "-o", str(gen), str(ROOT / "bench" / "gen_crate.cpp")])
    crates = work / "crates"
    if crates.exists():
        shutil.rmtree(crates)
    paths = {
        "root": str(ROOT),
        "identity": str(ROOT / "bench" / "baselines" / "identity"),
        "token_copy": str(ROOT / "bench" / "baselines" / "token_copy"),
    }
    for variant in variants:
        dependency, attribute = VARIANTS[variant]
        for body in bodies:
            for methods in methods_list:
                name = crate_name(variant, body, methods)
                src = crates / name / "src"
                src.mkdir(parents=True)
                (crates / name / "Cargo.toml").write_text(
                    f"[package]\nname = \"{name}\"\nversion = \"0.0.0\"\nedition = \"2021\"\n"
                    f"publish = false\n\n[dependencies]\n{dependency.format(**paths)}\n"
                )
                with open(src / "lib.rs", "wb") as out:
                    run([str(gen), attribute, str(methods), body], stdout=out)
    (work / "Cargo.toml").write_text(
        "[workspace]\nmembers = [\"crates/*\"]\nresolver = \"2\"\n"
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--methods", default="10,100,1000")
    parser.add_argument("--bodies", default="realistic,self_dense")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--work", default=str(ROOT / "target-bench-compiler"))
    parser.add_argument("--cpu", default="", help="taskset CPU list for the measured builds")
    parser.add_argument("--variants", default=DEFAULT_VARIANTS,
                        help="also token_read: reads every token, returns the input")
    args = parser.parse_args()
    methods_list = [int(m) for m in args.methods.split(",")]
    bodies = args.bodies.split(",")
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    variants = args.variants.split(",")
    write_workspace(work, variants, methods_list, bodies)

    env = dict(os.environ, CARGO_INCREMENTAL="0", CARGO_TARGET_DIR=str(work / "target"))
    # Builds the three macros (and quorel's C++ core) once, unmeasured.
    run(["cargo", "check", "--offline", "--quiet", "--workspace"], cwd=work, env=env,
        stderr=subprocess.DEVNULL)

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
    for body in bodies:
        for methods in methods_list:
            per = {v: median(v, body, methods, "total_us") / methods for v in variants}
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

if __name__ == "__main__":
    main()
