#!/usr/bin/env bash
# Installs Debian packages for Kovrel. Does nothing when all is there; without
# root it names what is missing and installs nothing.
#
#   install-deps.sh              what the build and every test need: the
#                                compilers (native, Clang for the fuzzers,
#                                MinGW-w64 for Windows), Wine, GoogleTest,
#                                Google Benchmark, the tools the tests drive
#                                (promtool and a Prometheus server, the node
#                                exporter for the serve benchmark,
#                                python3-jsonschema, systemd-analyze) and the
#                                German locale the comma-separator cases use
#   install-deps.sh --programs   only what the programs need (the `release`
#                                preset and its .deb): the compiler, CMake,
#                                kovrelctl's header-only libraries and SQLite
#                                for its recorder (the Windows build fetches
#                                SQLite's amalgamation: docs/building.md)
set -euo pipefail
# shellcheck source=usage.sh
source "$(dirname "$0")/usage.sh" "$@"

# The programs: kovrelctl's headers (CLI11, nlohmann/json, Boost), zlib for
# serve's gzip, OpenSSL and libxcrypt for its TLS and basic auth, SQLite, and
# dpkg-dev for the .deb's library dependencies
# (dpkg-shlibdeps).
programs=(cmake g++ make libcli11-dev nlohmann-json3-dev libboost-dev zlib1g-dev
          libssl-dev libcrypt-dev
          dpkg-dev libsqlite3-dev)
tests=(python3 googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
       g++-mingw-w64-x86-64 wine64 locales strace tmux valgrind util-linux
       clang-format python3-prometheus-client groff-base man-db prometheus
       prometheus-node-exporter python3-jsonschema systemd openssl curl)

case "${1:-}" in
  --programs) packages=("${programs[@]}") need_locale=false ;;
  '') packages=("${programs[@]}" "${tests[@]}") need_locale=auto ;;
  *) usage >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [[ $need_locale == auto ]]; then
  need_locale=false
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale=true
fi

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
