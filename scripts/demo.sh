#!/usr/bin/env bash
# Builds Kovrel and the stand-in host, publishes a live demo block, and runs
# the console attached to it. Type STAT, :help or QUIT; the host is stopped
# and its object removed when the console ends. Standard input may also be a
# script: printf 'STAT\n:status\nQUIT\n' | scripts/demo.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/out/demo"
log="$(mktemp)"
if ! { cmake -S "$root" -B "$out" -DKOVREL_TESTS=OFF && cmake --build "$out" -j"$(nproc)" --target kovrel bramlink-sim; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"

instance="demo$$"
work="$(mktemp -d)"
mkfifo "$work/control"
"$out/tools/bramlink_sim/bramlink-sim" --demo --name "Global\\BRAMLINK_IO$instance" \
  <"$work/control" >"$work/events" &
host=$!
exec 3>"$work/control"  # the host runs until its standard input ends

cleanup() {
  exec 3>&-
  wait "$host" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 200); do
  grep -q '^ready' "$work/events" && break
  kill -0 "$host" 2>/dev/null || { echo "the demo host did not start" >&2; exit 1; }
  sleep 0.05
done

"$out/kovrel" "$instance"
