#!/usr/bin/env bash
# Runs Windows programs of the cross build under Wine, in a prefix of the
# build tree's own:
#
#   wine-run.sh --prefix DIR PROGRAM [ARGS...]   run one program
#   wine-run.sh --prefix DIR --start             make the prefix, keep a server up
#   wine-run.sh --prefix DIR --stop              stop the server and its processes
#
# The prefix is made once, in a directory beside it that is renamed into
# place only after its server has exited (the registry is written then), so
# a prefix cut short by a timeout or a kill is never used. A prefix that Wine
# would update at its next start (Wine itself was updated) is made afresh
# instead: the update would fall into the first test and can take a minute.
set -euo pipefail
# shellcheck source=usage.sh
source "$(dirname "$0")/usage.sh" "$@"

wine_dir=/usr/lib/wine
wine="$wine_dir/wine64"
wineserver="$wine_dir/wineserver"

if [[ $# -lt 3 || $1 != --prefix ]]; then
  echo "usage: $0 --prefix DIR (PROGRAM [ARGS...] | --start | --stop)" >&2
  exit 2
fi
prefix="$(realpath -m "$2")"
shift 2

export WINEPREFIX="$prefix" WINEDEBUG=-all
# Without this a crash starts the debugger and the program exits with 0.
export WINEDLLOVERRIDES=winedbg.exe=d
unset DISPLAY WAYLAND_DISPLAY

# Wine stamps a prefix with the time of its wine.inf and updates the prefix
# when the two differ. Only --start looks at the stamp: a prefix made afresh
# under running tests would take their processes with it.
prefix_ready() {
  [[ -f $prefix/.kovrel-ready ]] || return 1
  [[ $1 == any-stamp ]] && return 0
  local inf=/usr/share/wine/wine.inf
  [[ ! -f $inf ]] ||
    [[ $(tr -d '\r\n' <"$prefix/.update-timestamp" 2>/dev/null) == "$(stat -c %Y "$inf")" ]]
}

make_prefix() {  # any-stamp | current-stamp
  prefix_ready "$1" && return 0
  mkdir -p "$(dirname "$prefix")"
  # Several tests may start at once; one makes the prefix, the others wait.
  (
    flock 9
    prefix_ready "$1" && exit 0
    fresh="$prefix.new" started=$SECONDS
    # Whatever still runs in an old or half-made prefix goes first.
    for dir in "$prefix" "$fresh"; do
      [[ -d $dir ]] || continue
      WINEPREFIX="$dir" "$wineserver" -k 2>/dev/null || true
      WINEPREFIX="$dir" timeout 30 "$wineserver" -w || true
    done
    rm -rf "$fresh" "$prefix"
    echo "wine-run: creating the Wine prefix $prefix" >&2
    # No Mono or Gecko: nothing here needs them, and there is no one to
    # answer their install dialogs.
    if ! WINEPREFIX="$fresh" WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" \
        "$wine" wineboot -i </dev/null >"$prefix.log" 2>&1; then
      echo "wine-run: wineboot -i failed; see $prefix.log" >&2
      exit 1
    fi
    WINEPREFIX="$fresh" "$wineserver" -k 2>/dev/null || true
    WINEPREFIX="$fresh" timeout 30 "$wineserver" -w
    if [[ ! -f $fresh/system.reg || ! -f $fresh/.update-timestamp ]]; then
      echo "wine-run: the new prefix is incomplete; see $prefix.log" >&2
      exit 1
    fi
    touch "$fresh/.kovrel-ready"
    mv "$fresh" "$prefix"
    echo "wine-run: prefix ready in $((SECONDS - started)) s" >&2
  ) 9>"$prefix.lock"
}

case "$1" in
  --start)
    make_prefix current-stamp
    # NOTE: the server and the services that the first program starts live on
    # after this script; holding our output open, they would keep a test
    # runner waiting for its end.
    # A server that is up already (from a run cut short) serves as well.
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    # The first program in a prefix starts Wine's own services; do it here,
    # not in the first test.
    "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  --stop)
    [[ -d $prefix ]] || exit 0
    "$wineserver" -k 2>/dev/null || true
    timeout 30 "$wineserver" -w
    ;;
  *)
    make_prefix any-stamp
    exec "$wine" "$@"
    ;;
esac
