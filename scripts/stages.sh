# Runs the stages of a test run and reports them; sourced by scripts/test.sh.
# Set `logs` (a folder) and `root` first; each stage's output goes to
# $logs/<stage>.log. While a stage runs, its time so far is shown (on a
# terminal every second, in place; otherwise a line a minute). finish_stages
# prints one line per stage and `N passed, N failed`, and returns non-zero
# when any stage failed; Ctrl+C prints them for the stages so far, the
# interrupted one last, and ends the run with 130.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  # Run rather than sourced: its usage, and nothing else.
  # shellcheck source=usage.sh
  source "$(dirname "$0")/usage.sh" --help
fi

summary=()
passed=0
failed=0
running=    # the stage that runs now, and since when
running_since=0
ticker=

duration() {  # seconds
  if (($1 >= 60)); then printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi
}

note() {  # stage, result, seconds or reason
  summary+=("$(printf '%-16s %-8s %s' "$1" "$2" "$3")")
}

start_ticker() {  # stage, heading
  local name="$1" heading="$2" start=$SECONDS
  local terminal=false
  [[ -t 1 ]] && terminal=true
  if $terminal; then printf '%s' "$heading"; else echo "$heading"; fi
  # The sleeps hold no output open: a reader of the run's output must not
  # wait for a tick that nobody shows any more.
  while sleep 1 </dev/null >/dev/null 2>&1; do
    local took=$((SECONDS - start))
    if $terminal; then
      printf '\r%s %s ' "$heading" "$(duration "$took")"
    elif ((took % 60 == 0)); then
      echo "   $name: $(duration "$took") so far"
    fi
  done &
  ticker=$!
}

stop_ticker() {
  [[ -n $ticker ]] || return 0
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null
  ticker=
  [[ -t 1 ]] && echo
  return 0
}

stage() {  # name, command...
  local name="$1" log="$logs/$1.log" status
  shift
  running=$name running_since=$SECONDS
  start_ticker "$name" "== $name (log: ${log#"$root"/})"
  ("$@") >"$log" 2>&1
  status=$?
  stop_ticker
  running=
  local took=$((SECONDS - running_since))
  if ((status == 0)); then
    passed=$((passed + 1))
    note "$name" passed "$(duration "$took")"
  else
    failed=$((failed + 1))
    note "$name" failed "$(duration "$took")"
    # A suite's failure often sits far above its last lines: the lines
    # that name one first, then the end of the log.
    echo "$name failed (exit code $status); from ${log#"$root"/}:"
    grep -E -m 20 '^FAIL|\*\*\*Failed|[Ee]rror[: ]|FAILED' "$log" | sed 's/^/  ! /'
    tail -n 25 "$log" | sed 's/^/  | /'
  fi
}

not_run() {  # name, reason
  if [[ ${CI:-} == true ]]; then
    echo "== $1: cannot run under CI: $2" | tee "$logs/$1.log"
    failed=$((failed + 1))
    note "$1" failed "$2"
  else
    echo "== $1: not run ($2)"
    note "$1" "not run" "$2"
  fi
}

finish_stages() {
  echo
  printf '%s\n' "${summary[@]}"
  echo "$passed passed, $failed failed"
  ((failed == 0))
}

interrupted() {  # exit code
  trap '' INT
  stop_ticker
  if [[ -n $running ]]; then
    note "$running" interrupted "$(duration $((SECONDS - running_since)))"
  fi
  finish_stages
  exit "$1"
}
# The stage's programs get Ctrl+C as well; the summary follows once they end.
trap 'interrupted 130' INT
