#!/usr/bin/env python3
"""Clean builds, side by side in one run, on a few cores.

  crate         `cargo build` of the quorel crate (build.rs compiling the C++
                core, then the shim)
  syn stack     the same of bench/syn_baseline: the smallest attribute macro
                on syn 1 (full, visit-mut) + quote + proc-macro2
  service       a small tokio service (bench/service: a `dyn Storage` trait
                object in an `Arc`, two handlers), its trait written with
                #[quorel] (`quorel`) and by hand as boxed futures (`boxed`)

Each build starts from an empty target directory, without incremental
compilation (as a dependency builds), pinned to `--cpu` (default 0,1) with
as many cargo jobs; the four builds are interleaved, their order rotating,
so that a busy machine slows them alike. syn, tokio and their dependencies
come offline from the Debian registry (/usr/share/cargo/registry).

The C++ compile: every C++ compiler process of the crate's builds runs under
bench/cxx_time.sh (CXX), which records its user + system CPU seconds; the
figure is their sum per build, median over the runs.

usage: bench/build_bench.py [--runs 5] [--cpu 0,1] [--work DIR] [--json FILE]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
REGISTRY = "/usr/share/cargo/registry"
DEBIAN = ["--config", 'source.crates-io.replace-with="debian"',
          "--config", f'source.debian.directory="{REGISTRY}"']
BUILDS = {
    "crate": (ROOT / "Cargo.toml", False),
    "syn stack": (ROOT / "bench" / "syn_baseline" / "Cargo.toml", True),
    "service, quorel": (ROOT / "bench" / "service" / "quorel" / "Cargo.toml", True),
    "service, boxed": (ROOT / "bench" / "service" / "boxed" / "Cargo.toml", True),
}
TARGETS = {
    "crate ÷ syn stack": 1.0,
    "C++ CPU-seconds": 4.0,
    "service quorel ÷ boxed": 1.3,
}


def cargo(manifest, debian, target_dir, jobs):
    cmd = ["cargo", "build", "--offline", "--quiet", "--manifest-path", str(manifest),
           "--target-dir", str(target_dir)]
    if jobs:
        cmd.append(f"-j{jobs}")
    return cmd + (DEBIAN if debian else [])


def timed(cmd, env):
    """Wall seconds and CPU seconds (user + system, children included)."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    errors = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{errors}")
    return wall, usage.ru_utime + usage.ru_stime


def cxx_seconds(log):
    """CPU seconds of the compiles bench/cxx_time.sh recorded."""
    total = 0.0
    if log.exists():
        for line in log.read_text().splitlines():
            words = line.split()
            # /usr/bin/time adds a line of its own for a failing command.
            if len(words) >= 2 and words[0].replace(".", "").isdigit():
                total += float(words[0]) + float(words[1])
    return total


def measure(work, runs, cpu):
    jobs = len(cpu.split(",")) if cpu else 0
    env = dict(os.environ, CARGO_INCREMENTAL="0",
               CXX=f"{ROOT / 'bench' / 'cxx_time.sh'} {os.environ.get('CXX', 'c++')}")
    env["PATH"] = f"{Path.home() / '.cargo' / 'bin'}:{env.get('PATH', '')}"
    names = list(BUILDS)
    # Resolve the lock files and check that each builds, outside the timing.
    for name in names:
        manifest, debian = BUILDS[name]
        subprocess.run(cargo(manifest, debian, work / "warm", 0), env=env, check=True)
    shutil.rmtree(work / "warm")
    samples = {name: [] for name in names}
    for run in range(runs):
        shift = run % len(names)
        for name in names[shift:] + names[:shift]:
            manifest, debian = BUILDS[name]
            target = work / "target"
            shutil.rmtree(target, ignore_errors=True)
            log = work / "cxx.log"
            log.unlink(missing_ok=True)
            cmd = cargo(manifest, debian, target, jobs)
            if cpu:
                cmd = ["taskset", "-c", cpu] + cmd
            wall, cpu_s = timed(cmd, dict(env, QUOREL_BENCH_CXX_LOG=str(log)))
            samples[name].append({"wall": wall, "cpu": cpu_s, "cxx": cxx_seconds(log)})
        print(f"build run {run + 1}/{runs} done", file=sys.stderr)
    shutil.rmtree(work / "target", ignore_errors=True)
    return samples


def summarise(samples):
    def median(name, key):
        return statistics.median(s[key] for s in samples[name])

    figures = {name: {"wall": median(name, "wall"), "cpu": median(name, "cpu"),
                      "cxx": median(name, "cxx"),
                      "min": min(s["wall"] for s in samples[name]),
                      "max": max(s["wall"] for s in samples[name])}
               for name in samples}
    ratios = {
        "crate ÷ syn stack": figures["crate"]["wall"] / figures["syn stack"]["wall"],
        "C++ CPU-seconds": figures["crate"]["cxx"],
        "service quorel ÷ boxed":
            figures["service, quorel"]["wall"] / figures["service, boxed"]["wall"],
    }
    return figures, ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", default="0,1", help="taskset CPU list; cargo gets as many jobs")
    parser.add_argument("--work", default=str(ROOT / "target-bench-build"))
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    load = os.getloadavg()[0]
    samples = measure(work, args.runs, args.cpu)
    after = os.getloadavg()[0]
    figures, ratios = summarise(samples)
    cores = len(args.cpu.split(",")) if args.cpu else os.cpu_count()
    print(f"Clean builds on {cores} cores (taskset -c {args.cpu}, -j{cores}), "
          f"median of {args.runs}, load average {load:.1f} before, {after:.1f} after:")
    print()
    print("| build | wall median | min | max | CPU (user + system) | of it C++ |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, f in figures.items():
        cxx = f"{f['cxx']:.2f} s" if f["cxx"] else "-"
        print(f"| {name} | {f['wall']:.2f} s | {f['min']:.2f} s | {f['max']:.2f} s "
              f"| {f['cpu']:.2f} s | {cxx} |")
    print()
    for name, value in ratios.items():
        unit = " s" if "seconds" in name else "×"
        verdict = "met" if value <= TARGETS[name] else "missed"
        print(f"{name}: {value:.2f}{unit} (target ≤ {TARGETS[name]}{unit}: {verdict})")
    if args.json:
        Path(args.json).write_text(json.dumps(
            {"runs": args.runs, "cores": cores, "load": [load, after], "builds": figures,
             "ratios": ratios, "samples": samples}, indent=1))


if __name__ == "__main__":
    main()
