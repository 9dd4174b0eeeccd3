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

# The Rust 1.96 library and compiler, a second corpus for the parser: Debian's
# rust-web-src conflicts with rust-src, so it is unpacked, not installed, at
# the path tests/corpus/dirs.txt names.
web_src=/tmp/quorel-corpus/rust-web-src
if [ ! -d "$web_src/usr/src/rustc-1.96.0/library" ]; then
  download=$(mktemp -d)
  (cd "$download" && apt-get download -qq rust-web-src) || {
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    (cd "$download" && apt-get download -qq rust-web-src)
  }
  mkdir -p "$web_src"
  dpkg-deb -x "$download"/rust-web-src_*.deb "$web_src"
  rm -rf "$download"
fi

cmake --workflow --preset default
