#!/usr/bin/env bash
# tarnix-cli db against a real MariaDB server of our own (share/database/db-server, seeded from
# projects.sql): the listing with code texts, the printout's RTF (CR LF joined by "\par ", RTF's own
# characters escaped and read back by LibreOffice as themselves), an id that is not a number finding
# nothing, settings overridden by --db-host/--db-port, and a stopped server or a silent host answered
# with a message within a few seconds. Without mariadbd it reports itself skipped (exit 77); under CI
# it fails.
set -u
CLI=${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}
SRC=${TARNIX_SRC:?TARNIX_SRC names the source tree}
server="$SRC/share/database/db-server"
work=$(mktemp -d)
cleanup() {
    bash "$server" stop "$work/db" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
run() { # run EXPECTED-EXIT ARGS...: output in $out, standard error in $work/err
    local want=$1
    shift
    out=$("$CLI" "$@" 2>"$work/err")
    local rc=$?
    [ "$rc" -eq "$want" ] || fail "$* exited $rc, not $want: $out $(cat "$work/err")"
}

port=$(bash "$server" start "$work/db")
rc=$?
source "$(dirname "$0")/missing-server.sh"
[ $rc -eq 3 ] && missing_server "mariadbd (mariadb-server)"
[ $rc -eq 0 ] || { echo "FAIL: the database server did not start"; exit 1; }

# The port from the settings store, the host from the defaults.
run 0 settings set Database Port "$port"
run 0 db list
[ "$(printf '%s\n' "$out" | wc -l)" = 12 ] || fail "12 projects expected: $out"
line7=$(printf '%s\n' "$out" | awk -F'\t' '$1 == 7')
[ "$(printf '%s' "$line7" | cut -f 12)" = "not installed" ] || fail "encoders8 9: $line7"
[ "$(printf '%s' "$line7" | cut -f 11)" = "other" ] || fail "display 7: $line7"
line10=$(printf '%s\n' "$out" | awk -F'\t' '$1 == 10')
[ "$(printf '%s' "$line10" | cut -f 8-13)" = "$(printf '?\t?\t?\t?\t?\t?')" ] || fail "codes beyond the tables: $line10"
line5=$(printf '%s\n' "$out" | awk -F'\t' '$1 == 5')
[ "$(printf '%s' "$line5" | cut -f 2-5)" = "$(printf 'elsted\tRuth Elsted\tZX5RE\tPaths and {braces}')" ] ||
    fail "project 5: $line5"
grep -q 'kelv0xdb7' "$work/err" && fail "the password reached the output"

# Options override the settings: a wrong port fails, the right one on the command line works.
run 0 settings set Database Port 1
run 3 db list
grep -q "Cannot connect to the project database" "$work/err" || fail "connection message: $(cat "$work/err")"
grep -q 'kelv0xdb7' "$work/err" && fail "the password is in the error text"
run 0 db list --db-host 127.0.0.1 --db-port "$port"
[ "$(printf '%s\n' "$out" | wc -l)" = 12 ] || fail "--db-port"
run 0 settings set Database Port "$port"

# The printout of "a" CR LF "b".
run 0 db print 3 --rtf "$work/p3.rtf" --date 01/02/2025 --colour 1
grep -qF $'\\pard \\fi280 \\b \r\na\\par b\\par \r\n' "$work/p3.rtf" ||
    fail "a CR LF b: $(grep -a -A1 fi280 "$work/p3.rtf")"
grep -qF 'Project title:  \b Two line test\b0' "$work/p3.rtf" || fail "title line"
# RTF's own characters in title and description are escaped.
run 0 db print 5 --rtf "$work/p5.rtf" --date 01/02/2025
grep -qF 'C:\\radio\\\{tarnix\} and \{another\}\\par not a paragraph.\par ' "$work/p5.rtf" ||
    fail "escaped description: $(grep -a radio "$work/p5.rtf")"
grep -qF 'Paths and \{braces\}' "$work/p5.rtf" || fail "escaped title"
# A name outside code page 1252 as Unicode escapes, an LF alone as a line break.
run 0 db print 6 --rtf "$work/p6.rtf" --date 01/02/2025
grep -qF "Name:  \b \u321?ukasz Dvo\u345?"$'\xe1'"k\b0" "$work/p6.rtf" || fail "name: $(grep -a Name "$work/p6.rtf")"
run 0 db print 12 --rtf "$work/p12.rtf" --date 01/02/2025
grep -qF 'Last one.\par Typed on another system.\par ' "$work/p12.rtf" || fail "LF: $(grep -a -A1 fi280 "$work/p12.rtf")"
grep -qF 'Done. \u1043?\u1086?\u1090?\u1086?\u1074?\u1086?.\par ' "$work/p12.rtf" || fail "Cyrillic comment"
# An id that is not a whole number finds no project and writes nothing; so does an unknown id.
run 6 db print "1 OR 1=1" --rtf "$work/inj.rtf"
run 6 db print 999 --rtf "$work/none.rtf"
[ -e "$work/inj.rtf" ] || [ -e "$work/none.rtf" ] && fail "a missing project wrote a file"
run 1 db print --rtf "$work/x.rtf"
run 1 db print 3

# LibreOffice reads the printout with the backslash and the braces as text.
if command -v soffice >/dev/null; then
    (cd "$work" && soffice -env:UserInstallation="file://$work/lo" --headless --norestore \
        --convert-to txt:Text --outdir "$work/out" "$work/p5.rtf" >/dev/null 2>&1)
    # Runs of blanks come back as a blank and a narrow space: compared with single blanks.
    txt="$work/p5.txt"
    sed 's/\xe2\x80\x86/ /g' "$work/out/p5.txt" 2>/dev/null | tr -s ' ' >"$txt"
    grep -qF 'Config kept in C:\radio\{tarnix} and {another}\par not a paragraph.' "$txt" ||
        fail "LibreOffice text: $(cat "$txt" 2>/dev/null)"
    grep -qF 'Project title: Paths and {braces}' "$txt" || fail "LibreOffice title: $(cat "$txt")"
    grep -qF 'Encoders8: 5 encoders' "$txt" || fail "LibreOffice code text"
    # ... and the names and texts outside code page 1252 as they are, each line a line of its own.
    (cd "$work" && soffice -env:UserInstallation="file://$work/lo" --headless --norestore \
        --convert-to txt:Text --outdir "$work/out" "$work/p6.rtf" "$work/p12.rtf" >/dev/null 2>&1)
    grep -qF 'Łukasz Dvořák' "$work/out/p6.txt" || fail "LibreOffice name: $(grep Name "$work/out/p6.txt")"
    grep -qxF 'Last one.' "$work/out/p12.txt" && grep -qxF 'Typed on another system.' "$work/out/p12.txt" ||
        fail "LibreOffice LF: $(cat "$work/out/p12.txt")"
    grep -qF 'Done. Готово.' "$work/out/p12.txt" || fail "LibreOffice Cyrillic: $(cat "$work/out/p12.txt")"
else
    echo "soffice not installed: the printout is not read back"
fi

# The server stopped: a message within a few seconds, not a hang.
bash "$server" stop "$work/db"
start=$(date +%s)
run 3 db list
[ $(($(date +%s) - start)) -le 10 ] || fail "the stopped server took $(($(date +%s) - start)) s"
[ -s "$work/err" ] || fail "no message for the stopped server"
# A host that does not answer at all: the connect time-out ends the wait.
start=$(date +%s)
run 3 db list --db-host 10.255.255.1 --db-port 3306
[ $(($(date +%s) - start)) -le 10 ] || fail "the silent host took $(($(date +%s) - start)) s"

[ "$fails" -eq 0 ] || exit 1
echo "all passed"
