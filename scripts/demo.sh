#!/usr/bin/env bash
# Usage: scripts/demo.sh
#
# Builds Kovrel and the stand-in host (out/demo), publishes a live demo block,
# and runs the console attached to it. Type STAT, :help or QUIT. Standard
# input may also be a script: printf 'STAT\n:status\nQUIT\n' | scripts/demo.sh
#
# The host runs in a session of its own, so Ctrl+C at the terminal reaches
# only the console (it breaks off a reply wait; at the prompt it ends the
# console). However the console ends (QUIT, end of input, Ctrl+C, a closed
# terminal), the host is stopped, which removes its object, and the
# temporary folder goes.
set -euo pipefail
# shellcheck source=usage.sh
source "$(dirname "$0")/usage.sh" "$@"
no_arguments "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/out/demo"
work="$(mktemp -d "${TMPDIR:-/tmp}/kovrel-demo.XXXXXX")"
host=

cleanup() {
  trap '' HUP INT TERM
  exec 2>/dev/null  # the terminal may be gone: say nothing more
  # The end of its input stops the host; it removes its object on the way.
  exec 3>&-
  if [[ -n $host ]]; then
    wait "$host" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Whatever signal ends the script, cleanup runs on the way out. While the
# console runs, bash acts on a signal only once the console has ended. A
# closed terminal sends its hang-up more than once; the second must not cut
# the cleanup short.
trap "trap '' HUP INT TERM; exit 129" HUP
trap "trap '' HUP INT TERM; exit 143" TERM
trap 'interrupted=true' INT
interrupted=false

echo "Building the console and the demo host in out/demo (the first build takes about 20 s) ..." >&2
cd "$root"
if ! { cmake --preset demo && cmake --build --preset demo -j"$(nproc)"; } >"$work/build.log" 2>&1; then
  $interrupted && exit 130
  echo "The build failed; the end of its log:" >&2
  tail -n 25 "$work/build.log" >&2
  exit 1
fi
$interrupted && exit 130

instance="demo$$"
mkfifo "$work/control"
# setsid: the host has no terminal and is in no process group of the
# terminal's, so neither Ctrl+C nor a hang-up reaches it.
setsid "$out/tools/bramlink_sim/bramlink-sim" --demo \
  --name "Global\\BRAMLINK_IO$instance" \
  <"$work/control" >"$work/events" 2>"$work/host-errors" &
host=$!
exec 3>"$work/control"  # the host runs until its standard input ends

for _ in $(seq 200); do
  grep -q '^ready' "$work/events" && break
  kill -0 "$host" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q '^ready' "$work/events"; then
  echo "The demo host did not start:" >&2
  cat "$work/host-errors" >&2
  exit 1
fi

status=0
"$out/kovrel" "$instance" 3>&- || status=$?
exit "$status"
