#!/usr/bin/env bash
# Runs every test from a fresh machine: installs what the suites need, then
# configures, builds and tests with the default workflow preset.
set -euo pipefail
cd "$(dirname "$0")"
export PATH="$HOME/.cargo/bin:$PATH"

# Debian packages: build tools, the fuzzers' sanitizer runtimes, valgrind,
# Debian's rustc and cargo (older than ~/.cargo's: they check the oldest
# supported Rust), and the corpus of real Rust code the parser is checked
# against.
packages=(cmake g++ clang libclang-rt-14-dev valgrind libgtest-dev libbenchmark-dev rustc cargo)
if [ -f tests/corpus/packages.txt ]; then
  mapfile -t corpus < <(grep -v '^#' tests/corpus/packages.txt | sed '/^$/d')
  packages+=("${corpus[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --workflow --preset default
