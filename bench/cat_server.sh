#!/usr/bin/env bash
# The CAT server against the simulated controller, beside the rig-control package's own network
# server on its dummy rig (`rigctld -m 1`), on this machine in one run:
# - the median and 95th percentile of the time a client waits for `f`, `F`, `t` and `T`, each sent
#   alone (100 ms after the previous answer, as a program polling ten times a second) and back to back
#   (the moment the previous answer arrives); targets for `tarnix-cli cat-server`: a get (`f`, `t`)
#   within 1 ms and a frequency order (`F`) within 12 ms, median, both ways; and that an `f` right
#   after an `F` returns the new frequency;
# - then (unless TARNIX_BENCH_LATENCY_ONLY=1) N `f` requests (default 1000) from the real rig-control
#   client, one connection each as a program starting up, and pipelined on one connection from a plain
#   socket: the request rates, how many status reads the controller saw and the server's processor use.
# Usage: bench/cat_server.sh [build dir] [requests]   (defaults: build, 1000)
# TARNIX_BENCH_SAMPLES sets the requests per latency row (default 200); TARNIX_BENCH_PIPELINED_ONLY=1
# skips the real client's part of the rates (about 50 s for 1000 requests).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
n=${2:-1000}
samples=${TARNIX_BENCH_SAMPLES:-200}
cli="$build/src/app/tarnix-cli"
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
for tool in rigctl rigctld python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps --tests" >&2; exit 1; }
done
command -v socat >/dev/null || { echo "socat is missing: scripts/install-deps" >&2; exit 1; }
tmp=$(mktemp -d)
server=""
dummy=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; [ -n "$dummy" ] && kill "$dummy" 2>/dev/null; rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"

port=$((20000 + RANDOM % 20000))
dummyPort=$((port + 1))
"$cli" --sim --trace "$tmp/trace" cat-server --port "$port" 2>"$tmp/server.err" &
server=$!
rigctld -m 1 -P RIG -T 127.0.0.1 -t "$dummyPort" >"$tmp/dummy.log" 2>&1 &
dummy=$!
for _ in $(seq 50); do
    grep -q listening "$tmp/server.err" && break
    sleep 0.1
done
grep -q listening "$tmp/server.err" || { cat "$tmp/server.err" >&2; exit 1; }

# --- latency, side by side ------------------------------------------------------------------------------
status=0
python3 - "$port" "$dummyPort" "$samples" <<'EOF' || status=$?
import socket, statistics, sys, time

port, dummy_port, samples = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])

def connect(p):
    for _ in range(100):
        try:
            s = socket.create_connection(("127.0.0.1", p))
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except OSError:
            time.sleep(0.05)
    sys.exit(f"cannot connect to 127.0.0.1:{p}")

class Client:
    def __init__(self, p):
        self.s = connect(p)
        self.buf = b""
    def ask(self, line):
        start = time.perf_counter()
        self.s.sendall((line + "\n").encode())
        while b"\n" not in self.buf:
            chunk = self.s.recv(4096)
            if not chunk:
                sys.exit(f"connection closed after {line!r}")
            self.buf += chunk
        reply, self.buf = self.buf.split(b"\n", 1)
        return (time.perf_counter() - start) * 1000, reply.decode()

def series(client, requests, gap):
    times = []
    for line in requests:
        if gap:
            time.sleep(gap)
        ms, reply = client.ask(line)
        if line[0].isupper() and reply != "RPRT 0":
            sys.exit(f"{line!r} answered {reply!r}")
        times.append(ms)
    return times

def requests(cmd):
    if cmd == "F":
        return [f"F {7074000 + 1000 * (i % 2)}" for i in range(samples)]
    if cmd == "T":
        return [f"T {1 - i % 2}" for i in range(samples)]
    return [cmd] * samples

def p95(v):
    v = sorted(v)
    return v[min(len(v) - 1, int(round(0.95 * (len(v) - 1))))]

servers = {"tarnix": Client(port), "rigctld -m 1": Client(dummy_port)}
rows = []
for cmd in ["f", "F", "t", "T"]:
    for pattern, gap in [("alone", 0.1), ("back to back", 0.0)]:
        row = [cmd, pattern]
        for name, c in servers.items():
            t = series(c, requests(cmd), gap)
            row += [statistics.median(t), p95(t)]
        rows.append(row)
# An f right after an F returns the new frequency.
fresh = servers["tarnix"]
stale = 0
for i in range(50):
    hz = 7080000 + 1000 * i
    fresh.ask(f"F {hz}")
    if fresh.ask("f")[1] != str(hz):
        stale += 1

print(f"{'request':8} {'sent':13} {'tarnix median':>14} {'p95':>8}   {'rigctld -m 1 median':>20} {'p95':>8}")
over = []
for cmd, pattern, m, p, dm, dp in rows:
    print(f"{cmd:8} {pattern:13} {m:11.2f} ms {p:5.2f} ms   {dm:17.2f} ms {dp:5.2f} ms")
    limit = 1.0 if cmd in "ft" else 12.0 if cmd == "F" else None
    if limit is not None and m > limit:
        over.append(f"{cmd} {pattern} median {m:.2f} ms (target at most {limit:g} ms)")
print(f"f right after F: {50 - stale} of 50 returned the new frequency")
if stale:
    over.append(f"{stale} f right after F returned an old frequency")
for o in over:
    print("OVER:", o)
sys.exit(1 if over else 0)
EOF
[ "${TARNIX_BENCH_LATENCY_ONLY:-0}" = 1 ] && exit $status

# --- rates ----------------------------------------------------------------------------------------------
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
        printf "%s: %d f requests in %.2f s, %.1f/s; %d status reads (%.1f/s); ", name, n, s, n / s, r, r / s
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
exit $status
