#!/usr/bin/env bash
# Usage: scripts/test.sh   (KOVREL_JOBS=N scripts/test.sh: N parallel jobs)
#
# Builds Kovrel and runs every test: the native build, the demo driven in a
# terminal, the .deb, the same build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzzers for a bounded time, the Windows
# build under Wine and its ZIP, and last the format check. Installs what is
# missing first (as root). Each suite is a preset of CMakePresets.json; its
# build tree is out/<preset>.
#
# Every stage runs, also after one has failed, with its output in
# out/logs/<stage>.log (the end of it shown when the stage fails). The run
# ends with one line per stage and `N passed, N failed`; it exits non-zero
# when any stage failed. A stage whose tool is missing is not run, and under
# CI=true counts as failed. A running stage shows its time so far (on a
# terminal, every second); Ctrl+C ends the run with the summary so far.
set -uo pipefail
# shellcheck source=usage.sh
source "$(dirname "$0")/usage.sh" "$@"
no_arguments "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KOVREL_JOBS:-$(nproc)}"  # parallel builds and tests
logs="$root/out/logs"
cd "$root"
mkdir -p "$logs"

# The system's python3; a python3 earlier on the PATH may lack what the tests use.
python=/usr/bin/python3

# shellcheck source=stages.sh
source "$root/scripts/stages.sh"

suite() {  # preset
  cmake --preset "$1" &&
    cmake --build --preset "$1" -j"$jobs" &&
    ctest --preset "$1" -j"$jobs"
}

# The user's route (the release preset: the programs only) and its .deb.
package() {
  cmake --preset release &&
    cmake --build --preset release -j"$jobs" &&
    bash scripts/check-package.sh release
}

fuzz() {
  cmake --preset fuzz &&
    cmake --build --preset fuzz -j"$jobs" &&
    ctest --preset fuzz -j3
}

stage deps bash scripts/install-deps.sh
stage native suite native
stage demo "$python" tests/demo/run_demo_test.py
stage package package
stage sanitize suite sanitize

# The fuzzers, each for a bounded time from the seed corpus (Clang only).
if command -v clang++ >/dev/null 2>&1; then
  stage fuzz fuzz
else
  not_run fuzz "clang++ is not installed"
fi

# The Windows build under Wine: the unit tests and the scenario table run
# against the cross-built kovrel.exe and host, in a Wine prefix of the build
# tree (docs/building.md, "Windows build").
missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 ||
  missing+=("x86_64-w64-mingw32-g++ (package g++-mingw-w64-x86-64)")
[ -x /usr/lib/wine/wine64 ] || missing+=("/usr/lib/wine/wine64 (package wine64)")
if ((${#missing[@]} == 0)); then
  stage windows suite windows
  stage windows-package bash scripts/check-package.sh windows
else
  not_run windows "${missing[*]} missing"
  not_run windows-package "no Windows build"
fi

# Last, so that a file waiting for clang-format never hides a failing test.
stage format bash scripts/check-format.sh

finish_stages
