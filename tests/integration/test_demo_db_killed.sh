#!/usr/bin/env bash
# The demo's project database server goes with the program however the program ends: `tarnix --demo`
# killed with SIGKILL (three times) leaves no mariadbd running and no data folder behind.
set -euo pipefail
source "$(dirname "$0")/missing-server.sh"
tarnix=${TARNIX:?TARNIX names the tarnix binary}
command -v mariadbd >/dev/null || [ -x /usr/sbin/mariadbd ] || missing_server "mariadbd (mariadb-server)"
tmp=$(mktemp -d)
pid=
cleanup() {
    [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
    pkill -9 -f "$tmp/tarnix-demo-db-" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/run TMPDIR=$tmp
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
server_pids() { pgrep -f -- "--datadir=$tmp/tarnix-demo-db-" || true; }

for round in 1 2 3; do
    QT_QPA_PLATFORM=offscreen "$tarnix" --demo >"$tmp/out.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        [ -z "$(server_pids)" ] || break
        kill -0 "$pid" 2>/dev/null || fail "tarnix --demo ended: $(cat "$tmp/out.log")"
        sleep 0.1
    done
    [ -n "$(server_pids)" ] || fail "round $round: the demo started no database server"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    for _ in $(seq 1 100); do
        [ -n "$(server_pids)" ] || break
        sleep 0.1
    done
    [ -z "$(server_pids)" ] || fail "round $round: mariadbd still runs 10 s after the demo was killed"
    for _ in $(seq 1 50); do
        compgen -G "$tmp/tarnix-demo-db-*" >/dev/null || break
        sleep 0.1
    done
    ! compgen -G "$tmp/tarnix-demo-db-*" >/dev/null || fail "round $round: the server's data folder is left"
    echo "round $round: server gone"
done
