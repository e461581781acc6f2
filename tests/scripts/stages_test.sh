#!/usr/bin/env bash
# scripts/stages.sh, as scripts/test.sh uses it: a failed stage does not stop
# the later ones, shows the end of its log, and makes the run fail; a stage
# that cannot run fails only under CI=true.
set -uo pipefail
stages="$(cd "$(dirname "$0")/../../scripts" && pwd)/stages.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "stages_test: $*" >&2; exit 1; }

run() {  # CI value; prints the run's output, then its exit code
  CI="$1" bash -c '
    root="$1" logs="$1/logs"; mkdir -p "$logs"
    source "$2"
    stage first true
    stage broken bash -c "echo build step; echo the fault >&2; exit 3"
    stage after bash -c "echo ran >\"$1/after\""
    not_run missing "tool is not installed"
    finish_stages' _ "$work/$1" "$stages"
  echo "exit $?"
}

output="$(run "")"
[[ -f $work/after ]] || fail "the stage after a failed one did not run"
# The lines after the blank one, with the times made constant.
summary() { sed -n '/^$/,$p' | sed '1d; s/ [0-9]*s$/ Ts/'; }
expected="first            passed   Ts
broken           failed   Ts
after            passed   Ts
missing          not run  tool is not installed
2 passed, 1 failed
exit 1"
[[ $(summary <<<"$output") == "$expected" ]] || fail "unexpected summary:"$'\n'"$output"
grep -q '  | the fault' <<<"$output" || fail "the failed stage's log was not shown:"$'\n'"$output"
grep -q 'the fault' "$work/logs/broken.log" || fail "no log for the failed stage"
grep -q 'build step' <<<"$(sed -n '/== first/,/== broken/p' <<<"$output")" &&
  fail "a passing stage's output reached the terminal"

output="$(run true)"
[[ $(tail -n 3 <<<"$output") == "missing          failed   tool is not installed
2 passed, 2 failed
exit 1" ]] ||
  fail "under CI=true a stage that cannot run must fail:"$'\n'"$output"

output="$(CI= bash -c 'root="$1" logs="$1/logs"; mkdir -p "$logs"; source "$2"
  stage one true; finish_stages' _ "$work/clean" "$stages")"
[[ $? == 0 && $(tail -n 1 <<<"$output") == "1 passed, 0 failed" ]] ||
  fail "a clean run must end with 0 failed and exit 0:"$'\n'"$output"
# Ctrl+C during a stage: the summary of the stages so far, the interrupted
# one last, and no later stage. Job control gives the run a process group of
# its own to send the Ctrl+C to, as a terminal does (and leaves SIGINT to it).
mkdir -p "$work/int/logs"
set -m
bash -c 'root="$1" logs="$1/logs"; source "$2"
  stage first true; stage slow sleep 30; stage never true; finish_stages' \
  _ "$work/int" "$stages" >"$work/int.out" 2>&1 &
run_pid=$!
set +m
for _ in $(seq 100); do
  grep -q '^== slow' "$work/int.out" && break
  sleep 0.1
done
kill -INT -- "-$run_pid"
wait "$run_pid"
code=$?
output="$(cat "$work/int.out")"
[[ $code == 130 && $(summary <<<"$output") == "first            passed   Ts
slow             interrupted Ts
1 passed, 0 failed" ]] ||
  fail "Ctrl+C must end the run with its summary and 130 (got $code):"$'\n'"$output"
echo "stages_test: passed"
