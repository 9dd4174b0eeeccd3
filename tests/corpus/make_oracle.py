#!/usr/bin/env python3
"""Asks the real compiler's parser about every corpus file and writes the
files it does not accept as they stand to rustc_verdicts.tsv.

    python3 tests/corpus/make_oracle.py        # needs `rustc +nightly`

Each file is parsed with `rustc +nightly -Zparse-crate-root-only --edition E`,
E being the edition of its crate (the nearest Cargo.toml; 2015 when none says
otherwise). Lines of the output:

    rejects  <edition>  <path>  <first error>   rustc refuses the file
    edition  <edition>  <path>  <first error>   accepted in its own edition but
                                                 not in 2021 (later keywords as
                                                 names, reserved prefixes; 2024's
                                                 gen blocks and let chains)

Files rustc accepts are not listed.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

# rustc replaces its output file; never let that be /dev/null.
OUT_DIR = tempfile.mkdtemp(prefix="quorel-oracle-")

HERE = os.path.dirname(os.path.abspath(__file__))
REGISTRY = "/usr/share/cargo/registry"


def corpus_dirs():
    with open(os.path.join(HERE, "dirs.txt")) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                yield line if line.startswith("/") else os.path.join(REGISTRY, line)


_editions = {}


def edition_of(path):
    d = os.path.dirname(path)
    seen = []
    while d not in _editions:
        seen.append(d)
        manifest = os.path.join(d, "Cargo.toml")
        if os.path.exists(manifest):
            with open(manifest, errors="replace") as f:
                m = re.search(r'^\s*edition\s*=\s*"(\d+)"', f.read(), re.M)
            _editions[d] = m.group(1) if m else "2015"
            break
        parent = os.path.dirname(d)
        if parent == d:
            _editions[d] = "2015"
            break
        d = parent
    for s in seen:
        _editions[s] = _editions[d]
    return _editions[d]


def first_error(path, edition):
    r = subprocess.run(
        ["rustc", "+nightly", "-Zparse-crate-root-only", "--edition", edition, path,
         "--out-dir", OUT_DIR],
        capture_output=True, text=True, errors="replace")
    if r.returncode == 0:
        return None
    for line in r.stderr.splitlines():
        if line.startswith("error"):
            return line.replace("\t", " ")
    return "rustc failed"


def verdict(job):
    path, edition = job
    err = first_error(path, edition)
    if err:
        return ("rejects", edition, path, err)
    if edition != "2021":
        err = first_error(path, "2021")
        if err:
            return ("edition", edition, path, err)
    return None


def main():
    jobs = []
    for d in corpus_dirs():
        if not os.path.isdir(d):
            sys.exit(f"corpus directory missing: {d} (install tests/corpus/packages.txt)")
        for root, _, files in os.walk(d):
            for name in files:
                if name.endswith(".rs"):
                    path = os.path.join(root, name)
                    jobs.append((path, edition_of(path)))
    jobs.sort()
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        results = [v for v in pool.map(verdict, jobs) if v]
    with open(os.path.join(HERE, "rustc_verdicts.tsv"), "w") as out:
        out.write("# Written by make_oracle.py; corpus files rustc does not accept as they stand.\n")
        for v in results:
            out.write("\t".join(v) + "\n")
    print(f"{len(jobs)} files, {len(results)} listed")


if __name__ == "__main__":
    main()
