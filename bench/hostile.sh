#!/usr/bin/env bash
# Hostile input from outside, each case against its budget of time and memory: one line per case,
# "name: time, peak memory, budget, PASS/FAIL", and the exit status 1 when any case is over budget.
# The time is the processor time of the step measured (on a machine of its own, its wall time; the wall
# time on this run is shown beside it, since a busy machine stretches it); peak memory is the process's
# peak resident size (VmHWM) when the case ends, the program's own baseline included.
# Usage: bench/hostile.sh [build dir] [sections]   (defaults: build, every section: "rtf")
#   rtf: the summary editor and the RTF reader and writer (build/bench/hostile-rtf) on files made to
#        hurt: alternating runs, bullet paragraphs, \par by the megabyte, a colour table of nothing
#        but ";", a hundred thousand fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sections=${2:-rtf}
export QT_QPA_PLATFORM=offscreen
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0

# verdict NAME MS PEAK_KB BUDGET_MS BUDGET_MB [NOTE]
verdict() {
    local name=$1 ms=$2 kb=$3 budgetMs=$4 budgetMb=$5 note=${6:-}
    local result
    result=$(awk -v ms="$ms" -v kb="$kb" -v bms="$budgetMs" -v bmb="$budgetMb" \
        'BEGIN { print (ms <= bms && kb / 1024 <= bmb ? "PASS" : "FAIL") }')
    printf '%s: %s ms, %s MB, budget %s ms and %s MB, %s%s\n' "$name" "$ms" "$((kb / 1024))" \
        "$budgetMs" "$budgetMb" "$result" "${note:+ ($note)}"
    [ "$result" = PASS ] || status=1
}

section_rtf() {
    local rtf="$build/bench/hostile-rtf"
    [ -x "$rtf" ] || { echo "build first: scripts/build hostile-rtf" >&2; status=1; return; }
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
            status=1
            return
        fi
        # ms 123.4 wall-ms 130.2 peak-kb 56789 result 25001-paragraphs laid-out-ms 140
        read -r _ ms _ wall _ kb _ result <<<"$line"
        if [[ "$result" != "$expect"* ]]; then
            echo "$name: $result where $expect was expected, FAIL"
            status=1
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

for section in $sections; do
    "section_$section"
done
exit $status
