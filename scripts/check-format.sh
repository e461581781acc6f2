#!/usr/bin/env bash
# Fails when clang-format (with the repository's .clang-format) would change
# a C or C++ file that git tracks, and names each such file.
set -euo pipefail
# shellcheck source=usage.sh
source "$(dirname "$0")/usage.sh" "$@"
no_arguments "$@"
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 ||
  { echo "check-format: clang-format is missing (package clang-format)" >&2; exit 1; }
unformatted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z -- '*.c' '*.cc' '*.h')
if ((${#unformatted[@]})); then
  echo "check-format: clang-format would change these files (run clang-format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: every C and C++ file is formatted"
