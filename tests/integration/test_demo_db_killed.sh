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
    local d
    for d in "$tmp"/tarnix-demo-db-*; do
        [ ! -s "$d/server.pid" ] || kill -9 "$(cat "$d/server.pid")" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/run TMPDIR=$tmp
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The demo's server process: the one db-server recorded in its folder once the server answered (the
# folder's "port" file is written then). mariadb-install-db and the bootstrap server before it are not
# counted: a kill while they run is cleaned up by the same watcher once the start has ended.
server_pid() {
    local d
    for d in "$tmp"/tarnix-demo-db-*; do
        [ -s "$d/port" ] && [ -s "$d/server.pid" ] && cat "$d/server.pid" && return
    done
    true
}
alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

for round in 1 2 3; do
    QT_QPA_PLATFORM=offscreen "$tarnix" --demo >"$tmp/out.log" 2>&1 &
    pid=$!
    server=
    for _ in $(seq 1 600); do
        server=$(server_pid)
        [ -z "$server" ] || break
        kill -0 "$pid" 2>/dev/null || fail "tarnix --demo ended: $(cat "$tmp/out.log")"
        sleep 0.1
    done
    alive "$server" || fail "round $round: the demo started no database server within 60 s"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    for _ in $(seq 1 300); do
        alive "$server" || break
        sleep 0.1
    done
    if alive "$server"; then
        fail "round $round: mariadbd ($server) still runs 30 s after the demo was killed: $(ps -o args= -p "$server")"
    fi
    for _ in $(seq 1 100); do
        compgen -G "$tmp/tarnix-demo-db-*" >/dev/null || break
        sleep 0.1
    done
    ! compgen -G "$tmp/tarnix-demo-db-*" >/dev/null || fail "round $round: the server's data folder is left"
    echo "round $round: server $server gone"
done
