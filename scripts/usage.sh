# Sourced first by each script with the script's arguments:
# `source "$(dirname "$0")/usage.sh" "$@"`. With -h or --help it prints the
# script's usage (its first comment, after any #! line) and ends the script
# before it has done anything.

usage() {
  sed -e '1{/^#!/d}' -e '/^[^#]/,$d' -e '/^$/,$d' "$0" | sed 's/^# \{0,1\}//'
}

# For a script that takes no arguments: any argument is a usage error.
no_arguments() {
  if (($#)); then
    echo "$(basename "$0"): unexpected argument: $1" >&2
    usage >&2
    exit 2
  fi
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
