#!/usr/bin/env bash
# The DDS window's polling against the simulated controller, offscreen: opens the window on the demo
# set-up, lets it run for 30 s and prints the achieved rate of the status poll (its timer asks for 10
# per second), of the SWR readings while transmitting, and the program's processor use over that time
# (target: at most 3 % of one core).
# Usage: bench/dds_window.sh [build dir] [modes]   (defaults: build, "rx tx")
#   rx: the transceiver receives (S-meter); tx: it transmits (SWR meters polled as well).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
modes=${2:-rx tx}
seconds=${TARNIX_BENCH_SECONDS:-30}
tarnix="$build/src/app/tarnix"
[ -x "$tarnix" ] || { echo "build first: scripts/build" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1 TARNIX_BENCH_SECONDS=$seconds
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

status=0
for mode in $modes; do
    out=$(TARNIX_BENCH_DDS=$mode timeout $((seconds + 30)) "$tarnix" --demo 2>"$tmp/err.txt") || true
    line=$(printf '%s\n' "$out" | grep '^dds-bench ' || true)
    if [ -z "$line" ]; then
        echo "mode $mode: no result" >&2
        cat "$tmp/err.txt" >&2
        status=1
        continue
    fi
    # dds-bench mode tx seconds 30.0 status-polls 290 meter-polls 280 cpu-ms 420
    read -r _ _ m _ secs _ st _ me _ cpu <<<"$line"
    awk -v m="$m" -v s="$secs" -v st="$st" -v me="$me" -v cpu="$cpu" 'BEGIN {
        pct = 100 * cpu / 1000 / s
        over = (pct > 3) ? " OVER" : ""
        what = (m == "tx") ? "transmitting" : "receiving"
        swr = (m == "tx") ? "" : " (none while receiving)"
        printf "%s over %.1f s: status poll %.2f/s (its timer asks for 10), SWR readings %.2f/s%s, ", what, s, st / s, me / s, swr
        printf "CPU %.2f %% of one core (target at most 3 %%)%s\n", pct, over
        exit (pct > 3) ? 1 : 0
    }' || status=1
done
exit $status
