#!/usr/bin/env bash
# Builds the package of a configured tree and checks it.
#
#   check-package.sh native    the .deb: its files, the manual pages among them;
#                              then, as root, it installs, `man` finds the
#                              pages, `kovrel` runs from the PATH against the
#                              stand-in host, and it removes without a trace
#   check-package.sh windows   the ZIP: the programs, the README and the
#                              Windows notes in it
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:?usage: check-package.sh native|windows}"
packages="$root/out/$preset/packages"
cd "$root"

fail() { echo "check-package: $*" >&2; exit 1; }

rm -rf "$packages"
cpack --preset "$preset" >"$root/out/$preset/cpack.log" 2>&1 ||
  { tail -n 20 "$root/out/$preset/cpack.log" >&2; fail "cpack failed"; }

expect_files() {  # listing, wanted paths...
  local listing="$1" path; shift
  for path in "$@"; do
    grep -qx -- "$path" <<<"$listing" || fail "the package lacks $path"
  done
}

if [[ $preset == windows ]]; then
  zip="$(echo "$packages"/kovrel-*.zip)"
  [[ -f $zip ]] || fail "no ZIP in $packages"
  listing="$(/usr/bin/python3 -c 'import sys, zipfile
for name in zipfile.ZipFile(sys.argv[1]).namelist(): print(name.split("/", 1)[1])' "$zip")"
  expect_files "$listing" kovrel.exe bramlink-sim.exe kovrelctl.exe README.md docs/windows.md
  echo "check-package: $(basename "$zip") holds the programs, the README and the Windows notes"
  exit 0
fi

deb="$(echo "$packages"/kovrel_*.deb)"
[[ -f $deb ]] || fail "no .deb in $packages"
listing="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|')"
programs=(kovrel bramlink-sim kovrelctl)
for program in "${programs[@]}"; do
  expect_files "$listing" "/usr/bin/$program" "/usr/share/man/man1/$program.1.gz"
done
expect_files "$listing" /usr/share/doc/kovrel/README.md

if [[ $(id -u) != 0 ]]; then
  [[ ${CI:-} == true ]] && fail "installing the .deb needs root"
  echo "check-package: $(basename "$deb") built; install check not run (needs root)"
  exit 0
fi
# Never replace a kovrel that someone installed on purpose.
if dpkg -s kovrel >/dev/null 2>&1; then
  fail "a package kovrel is installed already; remove it first (dpkg -r kovrel)"
fi

work="$(mktemp -d)"
installed=false
cleanup() {
  exec 3>&- 2>/dev/null || true
  $installed && dpkg -r kovrel >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
installed=true
[[ $(command -v kovrel) == /usr/bin/kovrel ]] || fail "kovrel is not on the PATH after the install"
if command -v man >/dev/null 2>&1; then
  for program in "${programs[@]}"; do
    [[ $(man -w "$program" 2>/dev/null) == "/usr/share/man/man1/$program.1.gz" ]] ||
      fail "man does not find the page of $program after the install"
  done
fi

# The installed host and console, both from the PATH, on a name of their own.
instance="package$$"
mkfifo "$work/control"
bramlink-sim --name "Global\\BRAMLINK_IO$instance" <"$work/control" >"$work/events" &
host=$!
exec 3>"$work/control"
for _ in $(seq 100); do
  grep -q '^ready' "$work/events" && break
  sleep 0.05
done
grep -q '^ready' "$work/events" || fail "the installed bramlink-sim did not start"
output="$(printf 'STAT\nQUIT\n' | kovrel "$instance")" || fail "kovrel ended with $?"
grep -q 'Access Mode: ALL' <<<"$output" && grep -q 'Prozesszaehler     : 42' <<<"$output" ||
  fail "kovrel from the PATH did not report the host's block:"$'\n'"$output"
exec 3>&-
wait "$host"

files="$(dpkg -L kovrel)"
dpkg -r kovrel >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
installed=false
[[ $(dpkg-query -W -f='${db:Status-Status}' kovrel 2>/dev/null) != installed ]] ||
  fail "kovrel is still installed after dpkg -r"
while read -r path; do
  [[ -f $path ]] && fail "$path is left after dpkg -r"
done <<<"$files"
echo "check-package: $(basename "$deb") installs, runs from the PATH and removes cleanly"
