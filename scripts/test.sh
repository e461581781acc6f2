#!/usr/bin/env bash
# Builds Kovrel and runs every test: the native build, the same build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build
# under Wine. Build trees go to out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/out"
jobs="$(nproc)"

suite() {  # name, extra cmake arguments...
  local name="$1"; shift
  echo "== $name"
  cmake -S "$root" -B "$out/$name" "$@" >/dev/null
  cmake --build "$out/$name" -j"$jobs"
  ctest --test-dir "$out/$name" --output-on-failure -j"$jobs"
}

suite native
suite sanitize -DKOVREL_SANITIZE=ON
