#!/usr/bin/env bash
# tarnix-cli update check / get against a real FTP server on 127.0.0.1 (pyftpdlib, started on a free
# port and stopped by its process id): the field lines, the configuration's installed version, the
# package fetched and checked against the size the server reports and its digest, a package name that
# would lead outside the folder refused, and the exit codes (3 no server or cut short, 4 refused or
# unchecked, 5 digest differs).
set -u
CLI=${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}
SRC=${TARNIX_SRC:?TARNIX_SRC names the source tree}
work=$(mktemp -d)
servers=()
cleanup() {
    local p
    for p in "${servers[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/machine"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
python=/usr/bin/python3
[ -x "$python" ] || python=python3
source "$(dirname "$0")/missing-server.sh"
"$python" -c 'import pyftpdlib' 2>/dev/null || missing_server "pyftpdlib (scripts/install-deps --tests)"

mkdir -p "$work/server" "$work/machine/ornwerks" "$work/dl"
head -c 5000 /dev/zero | tr '\0' 'p' >"$work/server/tarnix_1.3.0.0_amd64.deb"
sum=$(sha256sum "$work/server/tarnix_1.3.0.0_amd64.deb" | cut -d' ' -f1)
info() {
    printf '[AppUpdate]\nnewversion=1,10,0,0\ndescription=Tarnix 1.10.0.0\nlinuxfile=tarnix_1.3.0.0_amd64.deb\nsha256=%s\n' \
        "$1" >"$work/server/tarnix_update.inf"
}
info "$sum"
# start_server [OPTIONS...]: a server of $work/server; its port in $port.
start_server() {
    rm -f "$work/port"
    "$python" "$SRC/tests/servers/ftp_server.py" "$work/server" "$@" >"$work/port" &
    servers+=($!)
    for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
    port=$(head -1 "$work/port")
    [ -n "$port" ] || { echo "FAIL: the FTP server did not start"; exit 1; }
}
start_server

# No configuration: the program's own version is the installed one.
own=$("$CLI" --version | awk '{ gsub(/\./, ",", $2); print $2 }')
out=$("$CLI" update check --host 127.0.0.1 --port "$port")
[ $? -eq 0 ] || fail "check exited non-zero"
for line in "Local version=$own" "Local version configured=no" "Server version=1,10,0,0" \
    "Server description=Tarnix 1.10.0.0" "Newer=yes" "Package=tarnix_1.3.0.0_amd64.deb" "SHA-256=$sum"; do
    grep -qxF "$line" <<<"$out" || fail "check: no line '$line' in: $out"
done

# The machine-wide installed version; 1,10 is newer than 1,9 but not than 1,10.
printf '[ftpupdate]\nlocalversion=1,9,0,0\nlocaldescription=Tarnix 1.9\nhost=127.0.0.1\nport=%s\n' "$port" \
    >"$work/machine/ornwerks/tarnix.ini"
out=$("$CLI" update check)
grep -qxF "Local version=1,9,0,0" <<<"$out" && grep -qxF "Newer=yes" <<<"$out" || fail "1,10 over 1,9: $out"
mkdir -p "$work/config/ornwerks"
printf '[ftpupdate]\nlocalversion=1,10,0,0\n' >"$work/config/ornwerks/tarnix.ini"
out=$("$CLI" update check)
grep -qxF "Newer=no" <<<"$out" && grep -qxF "Local version configured=yes" <<<"$out" || fail "equal: $out"

# The package, checked; a package that differs from its digest is refused and gone.
out=$("$CLI" update get --dir "$work/dl")
[ $? -eq 0 ] || fail "get exited non-zero"
cmp -s "$work/dl/tarnix_1.3.0.0_amd64.deb" "$work/server/tarnix_1.3.0.0_amd64.deb" || fail "get: not the package"
grep -qxF "Bytes=5000" <<<"$out" && grep -qxF "Checked=sha256" <<<"$out" || fail "get: $out"
# A Debian package: the command that installs it.
grep -qxF "Install=sudo apt install $work/dl/tarnix_1.3.0.0_amd64.deb" <<<"$out" || fail "no install command: $out"
rm -f "$work/dl/"*
info "$(printf '0%.0s' $(seq 64))"
"$CLI" update get --dir "$work/dl" >/dev/null 2>"$work/err"
rc=$?
[ $rc -eq 5 ] || fail "a wrong digest exited $rc, not 5"
[ -z "$(ls -A "$work/dl")" ] || fail "a refused package was left: $(ls "$work/dl")"
grep -q "SHA-256" "$work/err" || fail "no word of the digest: $(cat "$work/err")"

# A package name that would lead out of the folder is refused before anything is fetched, and nothing
# lands outside it.
mkdir -p "$work/dl/deep/er"
printf '[AppUpdate]\nnewversion=1,10,0,0\nlinuxfile=../../../escaped.deb\n' >"$work/server/tarnix_update.inf"
"$CLI" update get --dir "$work/dl/deep/er" >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 4 ] || fail "../../../escaped.deb exited $rc, not 4"
grep -qF '"../../../escaped.deb", which is not a plain file name' "$work/err" || fail "refusal: $(cat "$work/err")"
[ -z "$(find "$work" -name escaped.deb)" ] || fail "a refused package was written: $(find "$work" -name escaped.deb)"
grep -qxF "Package=../../../escaped.deb" "$work/out" || fail "check names the server's value: $(cat "$work/out")"

# Cut short after 1000 of its 5000 bytes: with the size the server reports it is refused (exit 3, nothing
# kept); from a server that reports no size and with no digest it is kept but said to be unchecked
# (exit 4); with a digest it is refused (exit 5).
rm -rf "$work/dl" && mkdir -p "$work/dl"
printf '[AppUpdate]\nnewversion=1,10,0,0\nlinuxfile=tarnix_1.3.0.0_amd64.deb\n' >"$work/server/tarnix_update.inf"
start_server --truncate 1000
"$CLI" update get --dir "$work/dl" --port "$port" >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 3 ] || fail "cut short with a size exited $rc, not 3"
grep -qF "1000 of 5000 bytes arrived" "$work/err" || fail "cut short: $(cat "$work/err")"
[ -z "$(ls -A "$work/dl")" ] || fail "a cut package was kept: $(ls -A "$work/dl")"
start_server --no-size --truncate 1000
"$CLI" update get --dir "$work/dl" --port "$port" >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 4 ] || fail "cut short without size or digest exited $rc, not 4"
grep -qxF "Checked=no" "$work/out" || fail "unchecked: $(cat "$work/out")"
grep -q "cannot be checked" "$work/err" || fail "no word that it cannot be checked: $(cat "$work/err")"
rm -f "$work/dl/"*
info "$sum"
"$CLI" update get --dir "$work/dl" --port "$port" >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 5 ] || fail "cut short with a digest exited $rc, not 5"
[ -z "$(ls -A "$work/dl")" ] || fail "a cut package with a digest was kept: $(ls -A "$work/dl")"
# The whole package from the same server: the digest vouches for it.
start_server --no-size
"$CLI" update get --dir "$work/dl" --port "$port" >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || fail "a whole package checked by its digest exited $rc: $(cat "$work/err")"
grep -qxF "Checked=sha256" "$work/out" || fail "digest check: $(cat "$work/out")"

# Hostile servers: an endless information file (read up to 64 KiB, exit 3), a package of a stated 10 GiB
# (refused before it is fetched, exit 4); Ctrl-C during a slow endless download (exit 3). Nothing kept.
rm -rf "$work/dl" && mkdir -p "$work/dl"
for hostile in "endless-info|3|larger than 65536 bytes (64 KiB)|--endless tarnix_update.inf" \
    "stated-size|4|states a size of 10737418240 bytes for tarnix_1.3.0.0_amd64.deb|--stated-size tarnix_1.3.0.0_amd64.deb=10737418240"; do
    IFS='|' read -r what want text options <<<"$hostile"
    # shellcheck disable=SC2086
    start_server $options --endless-seconds 20 --lifetime 60
    start=$(date +%s)
    "$CLI" update get --dir "$work/dl" --port "$port" >"$work/out" 2>"$work/err"
    rc=$?
    [ $rc -eq "$want" ] || fail "$what exited $rc, not $want: $(cat "$work/err")"
    grep -qF "$text" "$work/err" || fail "$what: $(cat "$work/err")"
    [ -z "$(ls -A "$work/dl")" ] || fail "$what left: $(ls -A "$work/dl")"
    [ $(($(date +%s) - start)) -lt 15 ] || fail "$what took too long"
done
start_server --endless tarnix_1.3.0.0_amd64.deb --rate 20000 --endless-seconds 30 --lifetime 60
"$CLI" update get --dir "$work/dl" --port "$port" >"$work/out" 2>"$work/err" &
getter=$!
sleep 2
kill -INT "$getter"
wait "$getter"
rc=$?
[ $rc -eq 3 ] || fail "Ctrl-C exited $rc, not 3: $(cat "$work/err")"
grep -qF "stopped; nothing has been kept" "$work/err" || fail "Ctrl-C: $(cat "$work/err")"
[ -z "$(ls -A "$work/dl")" ] || fail "Ctrl-C left: $(ls -A "$work/dl")"

# No server: exit 3, soon.
closed=$("$python" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start=$(date +%s)
"$CLI" update check --host 127.0.0.1 --port "$closed" >/dev/null 2>"$work/err"
rc=$?
[ $rc -eq 3 ] || fail "no server exited $rc, not 3"
grep -qF "127.0.0.1:$closed" "$work/err" || fail "the failure does not name the server: $(cat "$work/err")"
[ $(($(date +%s) - start)) -lt 15 ] || fail "no server took too long"
"$CLI" update check --port 70000 >/dev/null 2>&1
[ $? -eq 1 ] || fail "a port out of range is no usage error"

[ $fails -eq 0 ] && echo "all update checks passed"
exit $((fails > 0))
