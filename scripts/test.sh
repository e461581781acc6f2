#!/usr/bin/env bash
# Builds Kovrel and runs every test: the native build, the demo driven in a
# terminal, the .deb, the same build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzzers for a bounded time, the Windows
# build under Wine and its ZIP, and last the format check. Installs what is
# missing first (as root). Each suite is a preset of CMakePresets.json; its
# build tree is out/<preset>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KOVREL_JOBS:-$(nproc)}"  # parallel builds and tests
cd "$root"

bash scripts/install-deps.sh

suite() {  # preset
  echo "== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs"
  ctest --preset "$1" -j"$jobs"
}

# The system's python3; a python3 earlier on the PATH may lack what the tests use.
python=/usr/bin/python3

suite native
echo "== demo"
"$python" tests/demo/run_demo_test.py
echo "== package"
bash scripts/check-package.sh native

suite sanitize

# The fuzzers, each for a bounded time from the seed corpus (Clang only).
if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$jobs"
  ctest --preset fuzz -j3
elif [ "${CI:-}" = true ]; then
  echo "clang++ is missing: the fuzzers cannot run" >&2
  exit 1
else
  echo "== fuzz: not run (clang++ is not installed)"
fi

# The Windows build under Wine: the unit tests and the scenario table run
# against the cross-built kovrel.exe and host, in a Wine prefix of the build
# tree (README, "Windows build").
missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 ||
  missing+=("x86_64-w64-mingw32-g++ (package g++-mingw-w64-x86-64)")
[ -x /usr/lib/wine/wine64 ] || missing+=("/usr/lib/wine/wine64 (package wine64)")
if ((${#missing[@]} == 0)); then
  suite windows
  bash scripts/check-package.sh windows
elif [ "${CI:-}" = true ]; then
  echo "the Windows suite cannot run: ${missing[*]} missing" >&2
  exit 1
else
  echo "== windows: not run (${missing[*]} missing)"
fi

# Last, so that a file waiting for clang-format never hides a failing test.
echo "== format"
bash scripts/check-format.sh
