# Runs the stages of a test run and reports them; sourced by scripts/test.sh.
# Set `logs` (a folder) and `root` first; each stage's output goes to
# $logs/<stage>.log. finish_stages prints one line per stage and
# `N passed, N failed`, and returns non-zero when any stage failed.

summary=()
passed=0
failed=0

duration() {  # seconds
  if (($1 >= 60)); then printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)); else printf '%ds' "$1"; fi
}

note() {  # stage, result, seconds or reason
  summary+=("$(printf '%-16s %-8s %s' "$1" "$2" "$3")")
}

stage() {  # name, command...
  local name="$1" log="$logs/$1.log" start status
  shift
  echo "== $name (log: ${log#"$root"/})"
  start=$SECONDS
  ("$@") >"$log" 2>&1
  status=$?
  local took=$((SECONDS - start))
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
