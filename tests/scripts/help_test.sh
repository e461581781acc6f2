#!/usr/bin/env bash
# Every script of scripts/ answers --help with its usage on standard output,
# exit code 0 and nothing else: no build, no install, no demo.
set -uo pipefail
scripts="$(cd "$(dirname "$0")/../../scripts" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
for script in "$scripts"/*.sh; do
  name="$(basename "$script")"
  # From an empty folder with nothing on the PATH but the basics: a script
  # that went on past --help fails fast, or leaves a trace here.
  (cd "$work" && PATH=/usr/bin:/bin timeout 10 bash "$script" --help) \
    >"$work/.out" 2>"$work/.err" </dev/null
  code=$?
  # The usage is the script's first comment: its first line comes first.
  first="$(grep -m 1 '^# ' "$script" | sed 's/^# //')"
  if [[ $code != 0 || $(head -n 1 "$work/.out") != "$first" || -s $work/.err ]]; then
    echo "help_test: $name --help: exit $code, stderr: $(head -c 300 "$work/.err")"
    failed=1
  fi
  rm -f "$work/.out" "$work/.err"
  if [[ -n $(ls -A "$work") ]]; then
    echo "help_test: $name --help left files: $(ls -A "$work")"
    failed=1
  fi
done
((failed == 0)) && echo "help_test: passed"
exit "$failed"
