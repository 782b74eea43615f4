#!/usr/bin/env bash
# The DSP window's history panel on a long history: a history of 10,000 changes (by default) is written
# into a throw-away profile, the demo opens the DSP window, and the time to read the history files, make
# the panel's rows and show the panel is measured (median of five runs; target: within 200 ms).
# Usage: bench/history_panel.sh [build dir] [changes]   (defaults: build, 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
changes=${2:-10000}
tarnix="$build/src/app/tarnix"
[ -x "$tarnix" ] || { echo "build first: scripts/build" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

totals=()
for run in 1 2 3 4 5; do
    rm -rf "$tmp/profile"
    mkdir -p "$tmp/profile/run" && chmod 700 "$tmp/profile/run"
    out=$(XDG_CONFIG_HOME="$tmp/profile/config" XDG_DATA_HOME="$tmp/profile/data" XDG_RUNTIME_DIR="$tmp/profile/run" \
          TARNIX_BENCH_HISTORY=$changes timeout 60 "$tarnix" --demo 2>"$tmp/err.txt") || true
    line=$(printf '%s\n' "$out" | grep '^history-bench ' || true)
    if [ -z "$line" ]; then
        echo "run $run: no result" >&2
        cat "$tmp/err.txt" >&2
        exit 1
    fi
    # history-bench records 10000 of 10000 read-ms 41.2 panel-ms 12.0 total-ms 53.2
    read -r _ _ records _ _ _ readMs _ panelMs _ total <<<"$line"
    echo "run $run: $records changes, read ${readMs} ms, panel ${panelMs} ms, together ${total} ms"
    totals+=("$total")
done
median=$(printf '%s\n' "${totals[@]}" | sort -n | sed -n 3p)
echo "history of $changes changes opens in the panel in $median ms (median of 5; target within 200 ms)"
awk -v m="$median" 'BEGIN { exit !(m <= 200) }'
