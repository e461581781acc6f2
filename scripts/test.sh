#!/usr/bin/env bash
# Builds Kovrel and runs every test: the native build, the same build under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a bounded
# time, and the Windows build under Wine. Installs what is missing first
# (as root). Build trees go to out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/out"
jobs="$(nproc)"

bash "$root/scripts/install-deps.sh"

suite() {  # name, extra cmake arguments...
  local name="$1"; shift
  echo "== $name"
  cmake -S "$root" -B "$out/$name" "$@" >/dev/null
  cmake --build "$out/$name" -j"$jobs"
  ctest --test-dir "$out/$name" --output-on-failure -j"$jobs"
}

suite native
suite sanitize -DKOVREL_SANITIZE=ON

# The fuzzers, each for a bounded time from the seed corpus (Clang only).
if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$out/fuzz" -DKOVREL_FUZZ=ON -DKOVREL_TESTS=OFF >/dev/null
  cmake --build "$out/fuzz" -j"$jobs" --target fuzz_command_line fuzz_line_reader fuzz_session
  ctest --test-dir "$out/fuzz/fuzz" --output-on-failure -j3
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
  suite windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
elif [ "${CI:-}" = true ]; then
  echo "the Windows suite cannot run: ${missing[*]} missing" >&2
  exit 1
else
  echo "== windows: not run (${missing[*]} missing)"
fi
