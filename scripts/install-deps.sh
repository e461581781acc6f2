#!/usr/bin/env bash
# Installs what the build and every test need on Debian: the compilers
# (native, Clang for the fuzzers, MinGW-w64 for Windows), Wine, GoogleTest,
# Google Benchmark, the header-only libraries of kovrelctl (CLI11,
# nlohmann/json, Boost), SQLite for its recorder (the Windows build fetches
# SQLite's amalgamation at configure time: docs/building.md), the tools the tests drive (promtool from prometheus,
# python3-jsonschema; the node exporter for the serve benchmark), and the
# German locale the comma-separator cases use. Does nothing when all is there.
set -euo pipefail

packages=(cmake g++ make python3 googletest libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine64 locales strace
          tmux valgrind util-linux clang-format dpkg-dev libcli11-dev
          nlohmann-json3-dev python3-prometheus-client groff-base man-db
          libboost-dev prometheus prometheus-node-exporter python3-jsonschema
          libsqlite3-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
need_locale=false
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale=true

if ((${#missing[@]} == 0)) && ! $need_locale; then
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "not installed (run as root to install): ${missing[*]}" \
       "$($need_locale && echo 'locale de_DE.UTF-8')" >&2
  exit 0
fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $need_locale; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
