#!/usr/bin/env bash
# The CAT server against the simulated controller: `tarnix-cli --sim cat-server` answers N `f`
# requests (default 1000) from the real rig-control client and, pipelined on one connection, from a
# plain socket; prints the request rates, how many status reads the controller saw (at most one per
# 100 ms poll interval) and the server's processor use.
# The client keeps its own short cache of the frequency, so each of its runs is a new connection (its
# opening handshake included), as a program starting up would do.
# Usage: bench/cat_server.sh [build dir] [requests]   (defaults: build, 1000)
# TARNIX_BENCH_PIPELINED_ONLY=1 skips the real client's part (about 50 s for 1000 requests).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
n=${2:-1000}
cli="$build/src/app/tarnix-cli"
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
command -v rigctl >/dev/null || { echo "rigctl is missing: scripts/install-deps --tests" >&2; exit 1; }
command -v socat >/dev/null || { echo "socat is missing: scripts/install-deps" >&2; exit 1; }
tmp=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"

port=$((20000 + RANDOM % 30000))
"$cli" --sim --trace "$tmp/trace" cat-server --port "$port" 2>"$tmp/server.err" &
server=$!
for _ in $(seq 50); do
    grep -q listening "$tmp/server.err" && break
    sleep 0.1
done
grep -q listening "$tmp/server.err" || { cat "$tmp/server.err" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }
reads() { grep -c 'write 9 24 24 24 44 44 53 5F 53 00' "$tmp/trace" || true; }

measure() { # measure NAME COMMAND...: runs the command, prints the rate, reads and CPU
    local name=$1
    shift
    local c0 r0 t0 t1 c1 r1
    c0=$(cpu)
    r0=$(reads)
    t0=$(date +%s.%N)
    "$@"
    t1=$(date +%s.%N)
    c1=$(cpu)
    r1=$(reads)
    awk -v name="$name" -v n="$n" -v t0="$t0" -v t1="$t1" -v c="$((c1 - c0))" -v hz="$ticks" \
        -v r="$((r1 - r0))" 'BEGIN {
        s = t1 - t0
        printf "%s: %d f requests in %.2f s, %.1f/s; %d status reads (%.1f/s, at most 10/s); ", name, n, s, n / s, r, r / s
        printf "server CPU %.2f s, %.1f %% of one core\n", c / hz, 100 * c / hz / s
    }'
}

real_client() {
    local i
    for ((i = 0; i < n; i++)); do
        timeout 10 rigctl -m 2 -r "127.0.0.1:$port" f >/dev/null 2>&1 || { echo "rigctl failed" >&2; exit 1; }
    done
}
pipelined() {
    local got i
    got=$(for ((i = 0; i < n; i++)); do echo f; done | timeout 120 socat -t 5 - "TCP:127.0.0.1:$port" |
        grep -c '^[0-9]' || true)
    [ "$got" -eq "$n" ] || { echo "only $got of $n answered" >&2; exit 1; }
}

[ "${TARNIX_BENCH_PIPELINED_ONLY:-0}" = 1 ] || measure "real client, one connection each" real_client
measure "pipelined on one connection" pipelined
