#!/usr/bin/env bash
# Transmit safety of the running programs: the transmitter keyed (the MOX button, a CAT client's T 1),
# then the program told to go by a signal (SIGTERM, SIGINT as Ctrl-C sends it, SIGHUP as a closed
# terminal sends it), or the keying client gone. Judged by the link trace: a "$$$CTL_R" follows every
# "$$$CTL_T" before the link's close. The programs run in the background of this script, where SIGINT
# comes ignored unless a program sets its own handler. tarnix-cli cat-server must stop within a second.
# The cells are the sources and exits below, each program's set in its own loop.
set -u
: "${TARNIX:?TARNIX names the tarnix binary}"
CLI=${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# `verdict TRACE`: the MOX orders of the trace as T and R, the link's closes as C, and "ok" when every
# T is followed by an R before the next close and before the trace ends; else what went wrong.
verdict() {
    awk '
        $2 == "write" && index($0, "24 24 24 43 54 4C 5F 54 00") { seq = seq "T"; keyed = 1; keys++ }
        $2 == "write" && index($0, "24 24 24 43 54 4C 5F 52 00") { seq = seq "R"; keyed = 0 }
        $2 == "close" { seq = seq "C"; if (keyed) bad = "closed while keyed" }
        END {
            if (!keys) bad = "never keyed"
            else if (keyed) bad = "ends keyed"
            print (bad ? bad : "ok") " " seq
        }' "$1"
}

# `wait_for SECONDS COMMAND...`: true as soon as COMMAND succeeds, false after SECONDS.
# Timed in microseconds: SECONDS counts whole seconds, so a one-second wait on it may last no time at all.
wait_for() {
    local end=$((${EPOCHREALTIME/./} + $1 * 1000000))
    shift
    until "$@"; do
        ((${EPOCHREALTIME/./} < end)) || return 1
        sleep 0.05
    done
}
keyed_in() { [ -f "$1" ] && grep -q ' write .*24 24 24 43 54 4C 5F 54 00' "$1"; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# `ptt_on PORT`: a CAT client on fd 7 that sends T 1 and reads its answer.
ptt_on() {
    exec 7<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'T 1\n' >&7
    local answer
    read -r -t 5 answer <&7
    [ "$answer" = "RPRT 0" ]
}
free_port() { echo $((20000 + RANDOM % 30000)); }

# ---- tarnix: the windows ----------------------------------------------------------------------------
gui_sources="mox cat"
gui_exits="TERM INT HUP"
for source in $gui_sources; do
    for exit in $gui_exits; do
        cell="tarnix: $source then SIG$exit"
        dir=$work/gui-$source-$exit
        mkdir -p "$dir/config/ornwerks"
        export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data
        port=$(free_port)
        args=(--simulate --trace "$dir/trace")
        if [ "$source" = mox ]; then
            args+=(--open TfrmDDS --click RzBitBtn_MOX)
        else
            printf '[CatServer]\r\nEnabled=1\r\nPort=%s\r\n' "$port" >"$dir/config/ornwerks/Tarnix.ini"
            args+=(--open TfrmDDS)
        fi
        "$TARNIX" "${args[@]}" >"$dir/out" 2>"$dir/err" &
        pid=$!
        if [ "$source" = cat ]; then
            wait_for 30 grep -q 'write .*24 24 24 44 44 53 5F 53' "$dir/trace" || fail "$cell: the DDS window never polled"
            ptt_on "$port" || fail "$cell: the CAT client's T 1 was not answered RPRT 0"
        fi
        wait_for 30 keyed_in "$dir/trace" || fail "$cell: the transmitter was never keyed"
        kill "-$exit" "$pid"
        wait_for 10 ended || fail "$cell: still running 10 s after SIG$exit"
        wait "$pid"
        rc=$?
        pid=""
        exec 7>&-
        [ "$rc" -eq 0 ] || fail "$cell: exited $rc: $(tail -3 "$dir/err")"
        v=$(verdict "$dir/trace")
        [ "${v%% *}" = ok ] || fail "$cell: $v"
        echo "$cell: $v"
    done
done

# ---- tarnix-cli cat-server ----------------------------------------------------------------------------
# Each exit: how the server loses its client's PTT, and whether the server itself goes.
cli_exits="INT TERM HUP client-gone"
for exit in $cli_exits; do
    cell="tarnix-cli cat-server: cat then $exit"
    dir=$work/cli-$exit
    mkdir -p "$dir"
    export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        "$CLI" --sim --trace "$dir/trace" cat-server --port "$port" 2>"$dir/err" &
        pid=$!
        wait_for 5 grep -q "listening on 127.0.0.1:$port" "$dir/err" && break
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        pid=""
    done
    [ -n "$pid" ] || { fail "$cell: the server did not start: $(cat "$dir/err")"; continue; }
    ptt_on "$port" || fail "$cell: T 1 was not answered RPRT 0"
    keyed_in "$dir/trace" || fail "$cell: the transmitter was never keyed"
    if [ "$exit" = client-gone ]; then
        exec 7>&-
        wait_for 2 grep -q ' write .*24 24 24 43 54 4C 5F 52 00' "$dir/trace" ||
            fail "$cell: no release within 2 s of the client's going"
        kill -TERM "$pid"
    else
        kill "-$exit" "$pid"
    fi
    stopAt=$EPOCHREALTIME
    wait_for 1 ended || fail "$cell: still running 1 s after the signal"
    wait_for 10 ended
    took=$(awk -v a="$stopAt" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
    wait "$pid"
    rc=$?
    pid=""
    exec 7>&-
    [ "$rc" -eq 0 ] || fail "$cell: exited $rc: $(tail -3 "$dir/err")"
    v=$(verdict "$dir/trace")
    [ "${v%% *}" = ok ] || fail "$cell: $v"
    echo "$cell: $v (stopped in $took s)"
done

# ---- tarnix-cli dds mox on: the one order that leaves the transmitter keyed, and says so ------------
export XDG_CONFIG_HOME=$work/mox/config XDG_DATA_HOME=$work/mox/data
"$CLI" --sim --trace "$work/mox.trace" dds mox on 2>"$work/mox.err" || fail "dds mox on failed"
grep -q "stays keyed" "$work/mox.err" || fail "dds mox on does not say the transmitter stays keyed"
[ "$(verdict "$work/mox.trace" | cut -d' ' -f1)" = "ends" ] || fail "dds mox on: $(verdict "$work/mox.trace")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "test_tx_safety: all cells passed"
