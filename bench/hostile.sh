#!/usr/bin/env bash
# Hostile input against its budget: each case feeds the program what a hostile peer or file would and
# prints one line "name: time, peak memory, budget, PASS/FAIL" (peak memory is the largest resident
# size /usr/bin/time -v reports). A case passes when it stays within its time and memory budget and
# ends as the budget table of the README says (the bound held, the message given, nothing kept).
# Usage: bench/hostile.sh [build dir] [section...]   (default: build, every section)
# Sections: cat (hostile clients of the CAT server), update (the update look-up and download against
# hostile FTP servers on 127.0.0.1), rtf (the summary editor and the RTF reader and writer).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
cli="$build/src/app/tarnix-cli"
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: scripts/install-deps --tests" >&2; exit 1; }
tmp=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_DIRS="$tmp/machine"
fails=0

# measure NAME SECONDS MB CHECK COMMAND...: runs COMMAND under /usr/bin/time -v (its standard error in
# $tmp/err, its exit status in $status), then CHECK (a shell function: the outcome as the budget says);
# prints the line and counts a failure.
measure() {
    local name=$1 budgetS=$2 budgetMB=$3 check=$4
    shift 4
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$tmp/time" "$@" >"$tmp/out" 2>"$tmp/err"
    status=$?
    end=$(date +%s.%N)
    local secs kb mb verdict=PASS why=""
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/time")
    mb=$(awk -v k="${kb:-0}" 'BEGIN { printf "%.1f", k / 1024 }')
    awk -v s="$secs" -v b="$budgetS" 'BEGIN { exit !(s <= b) }' || { verdict=FAIL; why=" (time)"; }
    awk -v m="$mb" -v b="$budgetMB" 'BEGIN { exit !(m <= b) }' || { verdict=FAIL; why="$why (memory)"; }
    if ! "$check"; then
        verdict=FAIL
        why="$why (outcome: exit $status, $(tr '\n' ' ' <"$tmp/err" | cut -c1-200))"
    fi
    echo "$name: ${secs} s, ${mb} MB, budget ${budgetS} s / ${budgetMB} MB, ${verdict}${why}"
    [ "$verdict" = PASS ] || fails=$((fails + 1))
}

# --- cat: hostile clients against tarnix-cli --sim cat-server, while another client polls `f` -------
# (bench/hostile-cat measures each case itself and prints the same kind of line.)
section_cat() {
    python3 bench/hostile-cat "$cli" || fails=$((fails + 1))
}

# --- update: the look-up and the download against hostile FTP servers ------------------------------
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# ftp_server OPTIONS...: a server of $tmp/ftp on 127.0.0.1; its port in $port.
ftp_server() {
    rm -f "$tmp/port"
    "$python" tests/servers/ftp_server.py "$tmp/ftp" --lifetime 300 "$@" >"$tmp/port" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.1; done
    port=$(head -1 "$tmp/port")
}

update_nothing_kept() { [ -z "$(ls -A "$tmp/dl")" ]; }
update_info_refused() { [ "$status" -eq 3 ] && grep -q "larger than 65536 bytes" "$tmp/err" && update_nothing_kept; }
update_stated_refused() {
    [ "$status" -eq 4 ] && grep -q "states a size of 10737418240 bytes" "$tmp/err" && update_nothing_kept
}
update_grown_refused() {
    [ "$status" -eq 4 ] && grep -q "grew beyond 536870912 bytes (512 MiB)" "$tmp/err" && update_nothing_kept
}
update_cancelled() { [ "$status" -eq 3 ] && grep -q "nothing has been kept" "$tmp/err" && update_nothing_kept; }

# update get stopped by Ctrl-C (SIGINT) two seconds into it.
update_interrupted='"$1" update get --host 127.0.0.1 --port "$2" --dir "$3" & p=$!; sleep 2; kill -INT $p; wait $p'

section_update() {
    if ! "$python" -c 'import pyftpdlib' 2>/dev/null; then
        echo "update: skipped, pyftpdlib is missing (scripts/install-deps --tests)"
        return
    fi
    mkdir -p "$tmp/ftp" "$tmp/dl"
    printf '[AppUpdate]\nnewversion=9,0,0,0\nlinuxfile=tarnix.deb\n' >"$tmp/ftp/tarnix_update.inf"
    head -c 65536 /dev/urandom >"$tmp/ftp/tarnix.deb"

    # An information file without end: read up to 64 KiB, then refused.
    ftp_server --endless tarnix_update.inf --endless-seconds 120
    measure "update: endless tarnix_update.inf" 5 64 update_info_refused \
        "$cli" update check --host 127.0.0.1 --port "$port" --dir "$tmp/dl"
    # A package of a stated 10 GiB: refused before a byte is fetched.
    ftp_server --stated-size tarnix.deb=10737418240
    measure "update: package of a stated 10 GiB" 5 64 update_stated_refused \
        "$cli" update get --host 127.0.0.1 --port "$port" --dir "$tmp/dl"
    # A package without a stated size that never ends: broken off at 512 MiB, the part deleted.
    ftp_server --endless tarnix.deb --endless-seconds 240
    measure "update: endless package, no size stated" 120 64 update_grown_refused \
        "$cli" update get --host 127.0.0.1 --port "$port" --dir "$tmp/dl"
    # Ctrl-C during a slow endless download: stopped at once, the part deleted.
    ftp_server --endless tarnix.deb --endless-seconds 120 --rate 100000
    measure "update: Ctrl-C during a download" 5 64 update_cancelled \
        bash -c "$update_interrupted" _ "$cli" "$port" "$tmp/dl"
}

# --- rtf: the summary editor and the RTF reader and writer (build/bench/hostile-rtf) on files made to
# hurt: alternating runs, bullet paragraphs, \par by the megabyte, a colour table of nothing but ";", a
# hundred thousand fonts. Its time is the processor time of the step measured (the wall time of this
# run beside it: a busy machine stretches it); its memory the process's peak (VmHWM), baseline included.
# verdict NAME MS PEAK_KB BUDGET_MS BUDGET_MB [NOTE]
verdict() {
    local name=$1 ms=$2 kb=$3 budgetMs=$4 budgetMb=$5 note=${6:-}
    local result
    result=$(awk -v ms="$ms" -v kb="$kb" -v bms="$budgetMs" -v bmb="$budgetMb" \
        'BEGIN { print (ms <= bms && kb / 1024 <= bmb ? "PASS" : "FAIL") }')
    printf '%s: %s ms, %s MB, budget %s ms and %s MB, %s%s\n' "$name" "$ms" "$((kb / 1024))" \
        "$budgetMs" "$budgetMb" "$result" "${note:+ ($note)}"
    [ "$result" = PASS ] || fails=$((fails + 1))
}

section_rtf() {
    # The editor runs offscreen, with a private runtime folder.
    export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/run"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    local rtf="$build/bench/hostile-rtf"
    [ -x "$rtf" ] || { echo "build first: scripts/build hostile-rtf" >&2; fails=$((fails + 1)); return; }
    # rtf_case NAME KIND N VERB BUDGET_MS BUDGET_MB EXPECT: EXPECT is what the result must start with
    # (the number of paragraphs the editor shows, or "refused" for a file beyond the reader's limits).
    rtf_case() {
        local name=$1 kind=$2 n=$3 verb=$4 budgetMs=$5 budgetMb=$6 expect=$7
        local file="$tmp/$kind-$n.rtf" out line ms kb result
        [ -f "$file" ] || "$rtf" make "$kind" "$n" "$file"
        if [ "$verb" = save ]; then
            out=$("$rtf" save "$file" "$tmp/saved.rtf" 2>"$tmp/err") || true
        else
            out=$("$rtf" "$verb" "$file" 2>"$tmp/err") || true
        fi
        line=$(printf '%s\n' "$out" | grep '^ms ' || true)
        if [ -z "$line" ]; then
            echo "$name: no result, FAIL"
            sed 's/^/  /' "$tmp/err" >&2
            fails=$((fails + 1))
            return
        fi
        # ms 123.4 wall-ms 130.2 peak-kb 56789 result 25001-paragraphs laid-out-ms 140
        read -r _ ms _ wall _ kb _ result <<<"$line"
        if [[ "$result" != "$expect"* ]]; then
            echo "$name: $result where $expect was expected, FAIL"
            fails=$((fails + 1))
            return
        fi
        verdict "$name" "$ms" "$kb" "$budgetMs" "$budgetMb" "$result, wall ${wall} ms"
    }
    #       name                          kind     n         verb   ms    MB   expected
    rtf_case "rtf 25k runs, editor open"   runs     25000     open   1000  150  1-paragraphs
    rtf_case "rtf 100k runs, editor open"  runs     100000    open   1000  150  1-paragraphs
    rtf_case "rtf 40k bullets, editor open" bullets 40000     open   1000  250  40000-paragraphs
    rtf_case "rtf 40k table rows, editor open" table 40000    open   1000  250  40000-paragraphs
    # at the limits: 200,000 paragraphs; 16,000,000 characters of plain text in lines of 100
    rtf_case "rtf 200k paragraphs, editor open" pars 800018   open   1000  250  200000-paragraphs
    rtf_case "rtf 16 MB of text, editor open" text  16000000  open   1000  400  160001-paragraphs
    rtf_case "rtf 50 MB of \\par, editor open" pars 50000000  open   1000  150  refused
    rtf_case "rtf 30 MB of \\par, reader"   pars     30000000  parse  1000  150  refused
    rtf_case "rtf 20 MB colour table, editor open" colours 20000000 open 1000 150 refused
    rtf_case "rtf 100k fonts, editor open" fonts    100000    open   1000  150  refused
    rtf_case "rtf 100k fonts, save"        fonts    100000    save   1000  250  saved
}

sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(cat update rtf)
for s in "${sections[@]}"; do
    "section_$s"
done
exit $((fails > 0))
