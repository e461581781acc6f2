#!/usr/bin/env bash
# Builds the package of a built tree and checks it.
#
#   check-package.sh release   the .deb (any Linux preset works; the release
#                              one is what users build): its files, the
#                              programs stripped, the manual pages, the
#                              service unit (systemd-analyze verify), every
#                              page the README links; then, as root, it
#                              installs, `man` finds the pages, `kovrel` runs
#                              from the PATH against the stand-in host, the
#                              service's command serves the host's block to an
#                              unprivileged user (and, with a user in its web
#                              configuration, through the TLS program), that
#                              user records the host
#                              and reads the recording back, and it removes
#                              without a trace
#   check-package.sh windows   the ZIP: the programs, the README and every
#                              page it links
set -euo pipefail
# shellcheck source=usage.sh
source "$(dirname "$0")/usage.sh" "$@"
root="$(cd "$(dirname "$0")/.." && pwd)"
if (($# != 1)); then
  usage >&2
  exit 2
fi
preset="$1"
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

# Every relative link of the README (and of the pages it links) names a file
# of the package.
expect_linked_pages() {  # listing, folder of the README in it
  local missing
  missing="$(/usr/bin/python3 - "$root" "$2" "$1" <<'EOF'
import os, re, sys
root, folder, listing = sys.argv[1], sys.argv[2], set(sys.argv[3].splitlines())
pending, seen, missing = ['README.md'], set(), set()
while pending:
    page = pending.pop()
    if page in seen:
        continue
    seen.add(page)
    if not os.path.exists(os.path.join(root, page)):
        continue
    with open(os.path.join(root, page), encoding='utf-8') as f:
        for link in re.findall(r'\]\(([^)#\s]+)', f.read()):
            if re.match(r'\w+:', link):
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(page), link))
            if folder.rstrip('/') + '/' + target not in listing:
                missing.add('%s links %s' % (page, target))
            elif target.endswith('.md'):
                pending.append(target)
print('\n'.join(sorted(missing)))
EOF
)"
  [[ -z $missing ]] || fail "the package lacks linked pages:"$'\n'"$missing"
}

if [[ $preset == windows ]]; then
  zip="$(echo "$packages"/kovrel-*.zip)"
  [[ -f $zip ]] || fail "no ZIP in $packages"
  listing="$(/usr/bin/python3 -c 'import sys, zipfile
for name in zipfile.ZipFile(sys.argv[1]).namelist(): print("/" + name.split("/", 1)[1])' "$zip")"
  expect_files "$listing" /kovrel.exe /bramlink-sim.exe /kovrelctl.exe /README.md \
    /docs/windows.md /COPYRIGHT.txt /kovrelctl.ps1
  expect_linked_pages "$listing" /
  echo "check-package: $(basename "$zip") holds the programs, the README and every page it links"
  exit 0
fi

deb="$(echo "$packages"/kovrel_*.deb)"
[[ -f $deb ]] || fail "no .deb in $packages"
listing="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|')"
programs=(kovrel bramlink-sim kovrelctl)
for program in "${programs[@]}"; do
  expect_files "$listing" "/usr/bin/$program" "/usr/share/man/man1/$program.1.gz"
done
sibling=/usr/lib/kovrel/kovrelctl-serve
tls_sibling=/usr/lib/kovrel/kovrelctl-serve-tls
expect_files "$listing" "$sibling" "$tls_sibling"
unit=/usr/lib/systemd/system/kovrelctl-serve.service
monitoring=/usr/share/kovrel/monitoring
expect_files "$listing" /usr/share/doc/kovrel/README.md /usr/share/doc/kovrel/copyright \
  "$unit" /etc/default/kovrelctl-serve "$monitoring/alerts.yml" \
  "$monitoring/grafana/bramlink-dashboard.json" "$monitoring/grafana/kovrel-dashboards.yml" \
  "$monitoring/fleet/prometheus.yml" /usr/share/bash-completion/completions/kovrelctl
expect_linked_pages "$listing" /usr/share/doc/kovrel
[[ $(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles) == /etc/default/kovrelctl-serve ]] ||
  fail "/etc/default/kovrelctl-serve is not a conffile: an upgrade would overwrite it"

work="$(mktemp -d)"
installed=false
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n ${serve:-} ]] && kill "$serve" 2>/dev/null
  [[ -n ${recorder:-} ]] && kill "$recorder" 2>/dev/null
  $installed && dpkg -P kovrel >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$work/tree"
for path in "${programs[@]/#//usr/bin/}" "$sibling" "$tls_sibling"; do
  if readelf -S "$work/tree$path" | grep -qE '\.symtab|\.debug_'; then
    fail "$path is not stripped"
  fi
done
# Every start of kovrelctl would load them: serve's libraries (the sibling
# alone loads them), SQLite (loaded when a database is opened) and libm.
if readelf -d "$work/tree/usr/bin/kovrelctl" | grep -qE '\[lib(ssl|crypto|crypt|z|m|sqlite3)\.so'; then
  fail "/usr/bin/kovrelctl loads at every start: $(readelf -d "$work/tree/usr/bin/kovrelctl" |
    grep -oE '\[lib[^]]*\]' | tr '\n' ' ')"
fi
# OpenSSL and crypt only where a web configuration asks for TLS or users.
if readelf -d "$work/tree$sibling" | grep -qE '\[lib(ssl|crypto|crypt)\.so'; then
  fail "$sibling loads OpenSSL or crypt without TLS or users"
fi
readelf -d "$work/tree$tls_sibling" | grep -qE '\[libssl\.so' ||
  fail "$tls_sibling does not load OpenSSL"
# dpkg-shlibdeps cannot see a library loaded at run time.
grep -qE '(^|, )libsqlite3-0( |,|$)' <<<"$(dpkg-deb -f "$deb" Depends)" ||
  fail "the package does not depend on libsqlite3-0: $(dpkg-deb -f "$deb" Depends)"

# systemd-analyze prints what it finds wrong and still exits 0: any word fails.
# Before the install its command is the unpacked one.
verify_unit() {  # unit file
  local found
  if ! command -v systemd-analyze >/dev/null 2>&1; then
    [[ ${CI:-} == true ]] && fail "systemd-analyze is missing (package systemd)"
    return 0
  fi
  found="$(systemd-analyze verify --man=no "$1" 2>&1)" && [[ -z $found ]] ||
    fail "systemd-analyze verify $1:"$'\n'"$found"
}
sed "s|/usr/bin/kovrelctl|$work/tree/usr/bin/kovrelctl|" "$work/tree$unit" \
  >"$work/kovrelctl-serve.service"
verify_unit "$work/kovrelctl-serve.service"

if [[ $(id -u) != 0 ]]; then
  [[ ${CI:-} == true ]] && fail "installing the .deb needs root"
  echo "check-package: $(basename "$deb") built; install check not run (needs root)"
  exit 0
fi
# Never replace a kovrel that someone installed on purpose.
if dpkg -s kovrel >/dev/null 2>&1; then
  fail "a package kovrel is installed already; remove it first (dpkg -P kovrel)"
fi

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
installed=true
[[ $(command -v kovrel) == /usr/bin/kovrel ]] || fail "kovrel is not on the PATH after the install"
if command -v man >/dev/null 2>&1; then
  for program in "${programs[@]}"; do
    [[ $(man -w "$program" 2>/dev/null) == "/usr/share/man/man1/$program.1.gz" ]] ||
      fail "man does not find the page of $program after the install"
  done
fi
verify_unit "$unit"

# The installed host and console, both from the PATH, on a name of their own.
# The host is root's and lets others read its block, as a host that the
# service is to watch does.
instance="package$$"
mkfifo "$work/control"
bramlink-sim --permissions 0644 --name "Global\\BRAMLINK_IO$instance" \
  <"$work/control" >"$work/events" &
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

# The service's command with the defaults file's arguments, as an
# unprivileged user (where systemd runs, the unit does this); a port of its
# own instead of the default one, which a real service may hold.
# shellcheck disable=SC1091
KOVRELCTL_SERVE_ARGS="$(. /etc/default/kovrelctl-serve && echo "$KOVRELCTL_SERVE_ARGS")"
[[ $KOVRELCTL_SERVE_ARGS == "--listen 127.0.0.1:19984" ]] ||
  fail "the defaults file gives unexpected arguments: $KOVRELCTL_SERVE_ARGS"
# serve as nobody with these arguments, in the background: its pid in
# `serve` and, once it says so, the address it serves in `address`.
start_serve() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    kovrelctl serve "$@" 2>"$work/serve.err" &
  serve=$!
  for _ in $(seq 100); do
    grep -q 'serving' "$work/serve.err" && break
    sleep 0.05
  done
  address="$(sed -n 's|^kovrelctl: serving http://\(.*\)/metrics$|\1|p' "$work/serve.err")"
}
stop_serve() {
  kill "$serve"
  wait "$serve" 2>/dev/null || true
  serve=
}
# shellcheck disable=SC2086
start_serve ${KOVRELCTL_SERVE_ARGS/19984/0}
[[ -n $address ]] || fail "the service's command did not start: $(cat "$work/serve.err")"
metrics="$(/usr/bin/python3 -c 'import sys, urllib.request
print(urllib.request.urlopen("http://%s/metrics" % sys.argv[1], timeout=10).read().decode())' \
  "$address")" || fail "no answer from the service's command on $address"
grep -qx "bramlink_up{suffix=\"$instance\"} 1" <<<"$metrics" ||
  fail "the service's command does not serve the host's block:"$'\n'"$(head -n 20 <<<"$metrics")"
stop_serve

# A web configuration with a user: the same command goes on to the program
# with OpenSSL and crypt, which asks for the password.
chmod 711 "$work"
# shellcheck disable=SC2016 # a bcrypt hash of "secret", not an expansion
printf 'basic_auth_users:\n  prometheus: %s\n' \
  '$2y$04$abcdefghijklmnopqrstuu2r9OfJnfCsdneAXAGHnS4UpFFP8WIrW' >"$work/web.yml"
chmod 644 "$work/web.yml"
start_serve --listen 127.0.0.1:0 --web.config.file "$work/web.yml"
[[ -n $address ]] || fail "serve with a user did not start: $(cat "$work/serve.err")"
[[ $(readlink "/proc/$serve/exe") == "$tls_sibling" ]] ||
  fail "serve with a user runs $(readlink "/proc/$serve/exe"), not $tls_sibling"
status="$(/usr/bin/python3 -c 'import sys, urllib.request, urllib.error
try:
    print(urllib.request.urlopen("http://%s/metrics" % sys.argv[1], timeout=10).status)
except urllib.error.HTTPError as error:
    print(error.code)' "$address")"
[[ $status == 401 ]] || fail "serve with a user answered $status without a password, not 401"
stop_serve

# The recorder and its readers from the PATH, as an unprivileged user:
# SQLite comes from the system's library, which the package depends on.
install -d -o nobody -g nogroup "$work/record"
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
db="$work/record/record.db"
# Started with setpriv itself (not through as_user), so that the pid is the
# recorder's own; it must not hold the host's control pipe either.
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  kovrelctl record -i "$instance" --db "$db" --every 1 2>"$work/record.err" 3>&- &
recorder=$!
looks() { as_user kovrelctl history -i "$instance" --db "$db" --format csv 2>/dev/null; }
for _ in $(seq 100); do
  (($(looks | wc -l) >= 3)) && break
  sleep 0.1
done
kill "$recorder"
wait "$recorder" 2>/dev/null || true
recorder=
(($(looks | wc -l) >= 3)) ||
  fail "the installed recorder stored no looks:"$'\n'"$(cat "$work/record.err")"
usage="$(as_user kovrelctl usage -i "$instance" --db "$db")" ||
  fail "kovrelctl usage ended with $?: $usage"
grep -q "^Instance \"$instance\"" <<<"$usage" ||
  fail "kovrelctl usage did not report the recording:"$'\n'"$usage"
exec 3>&-
wait "$host"

files="$(dpkg -L kovrel)"
dpkg -r kovrel >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
installed=false
[[ $(dpkg-query -W -f='${db:Status-Status}' kovrel 2>/dev/null) != installed ]] ||
  fail "kovrel is still installed after dpkg -r"
# dpkg -r keeps the administrator's settings; dpkg -P removes them too.
while read -r path; do
  [[ -f $path && $path != /etc/default/kovrelctl-serve ]] && fail "$path is left after dpkg -r"
done <<<"$files"
[[ -f /etc/default/kovrelctl-serve ]] || fail "dpkg -r removed the service's settings"
dpkg -P kovrel >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -P failed"; }
[[ ! -e /etc/default/kovrelctl-serve ]] || fail "dpkg -P left /etc/default/kovrelctl-serve"
echo "check-package: $(basename "$deb") installs, runs from the PATH, serves as its service" \
  "would, records as a user, and removes cleanly"
