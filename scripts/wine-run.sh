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
# a prefix cut short by a timeout or a kill is never used: such a prefix
# makes the next start update it again, which can take a minute.
set -euo pipefail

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

make_prefix() {
  [[ -f $prefix/.kovrel-ready ]] && return 0
  mkdir -p "$(dirname "$prefix")"
  # Several tests may start at once; one makes the prefix, the others wait.
  (
    flock 9
    [[ -f $prefix/.kovrel-ready ]] && exit 0
    fresh="$prefix.new" started=$SECONDS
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
    make_prefix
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
    make_prefix
    exec "$wine" "$@"
    ;;
esac
