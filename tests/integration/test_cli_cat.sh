#!/usr/bin/env bash
# tarnix-cli cat-server against the real rig-control client of digital-mode and logging programs
# (rigctl -m 2, the "NET rigctl" rig): every request of a typical session succeeds, the simulated
# transceiver takes each change (also after the server stopped, from its kept state), two clients at
# once with the transmitter's state seen by another client, and a locale with a decimal comma on both
# sides.
set -u
CLI=${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}
if ! command -v rigctl >/dev/null; then
    echo "rigctl is missing: scripts/install-deps --tests installs it (libhamlib-utils)"
    exit 77
fi
work=$(mktemp -d)
server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        server=""
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
pre=() # a command prefix for both programs (the locale below)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Starts the server on a free port (tries a few), with further options if given; sets $server and $port.
start_server() {
    for _ in 1 2 3 4 5 6 7 8; do
        port=$((20000 + RANDOM % 30000))
        "${pre[@]}" "$CLI" --sim --sim-state "$work/sim.state" cat-server --port "$port" "$@" 2>"$work/server.err" &
        server=$!
        for _ in $(seq 50); do
            grep -q "listening on 127.0.0.1:$port" "$work/server.err" && return 0
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        stop_server
    done
    echo "FAIL: the server did not start: $(cat "$work/server.err")"
    exit 1
}
rig() { "${pre[@]}" timeout 20 rigctl -m 2 -r "127.0.0.1:$port" "$@"; }

start_server
out=$(rig f F 14074000 f m M USB 2400 m t T 1 t T 0 s l STRENGTH '\dump_state' 2>"$work/rig.err")
rc=$?
[ "$rc" -eq 0 ] || fail "rigctl exited $rc: $(cat "$work/rig.err")"
mapfile -t line <<<"$out"
[[ "${line[0]}" =~ ^[0-9]+$ ]] || fail "f: ${line[0]}"
[ "${line[1]}" = 14074000 ] || fail "f after F 14074000: ${line[1]}"
[[ "${line[2]}" =~ ^(LSB|USB|CW|CWR)$ ]] || fail "m: ${line[2]}"
[[ "${line[3]}" =~ ^[0-9]+$ ]] || fail "m passband: ${line[3]}"
[ "${line[4]}" = USB ] || fail "m after M USB 2400: ${line[4]}"
[ "${line[5]}" = 2400 ] || fail "passband after M USB 2400: ${line[5]}"
[ "${line[6]}" = 0 ] || fail "t before T 1: ${line[6]}"
[ "${line[7]}" = 1 ] || fail "t after T 1: ${line[7]}"
[ "${line[8]}" = 0 ] || fail "split: ${line[8]}"
[ "${line[9]}" = VFOA ] || fail "TX VFO: ${line[9]}"
[[ "${line[10]}" =~ ^-?[0-9]+$ ]] || fail "l STRENGTH: ${line[10]}"

# The protocol by hand: the extended form, a refused mode, an unknown command, garbage and an overlong
# line (the server answers and closes that client only).
if command -v socat >/dev/null; then
    got=$(printf '+f\nM AM 0\nG 1\n\001\002\n' | timeout 5 socat -t 2 - "TCP:127.0.0.1:$port")
    want=$'get_freq:\nFrequency: 14074000\nRPRT 0\nRPRT -9\nRPRT -4\nRPRT -4'
    [ "$got" = "$want" ] || fail "by hand: $got"
    got=$(head -c 2000 /dev/zero | tr '\0' f | timeout 5 socat -t 2 - "TCP:127.0.0.1:$port")
    [ "$got" = "RPRT -8" ] || fail "overlong line: $got"
fi

# Two clients at once, each selecting the VFO it tunes or reads (a selection of its own: the other
# client's requests are not turned to another VFO by it): a second client tunes VFO A while the first
# stays connected, and the first then finds VFO B as it left it. The transmitter's state is read by a client
# other than the one that keys it, before, during and after.
[ "$(rig t 2>&1)" = 0 ] || fail "transmitting before any client keyed it"
mkfifo "$work/first.in"
"${pre[@]}" timeout 60 rigctl -m 2 -r "127.0.0.1:$port" - <"$work/first.in" >"$work/first.out" 2>"$work/first.err" &
first=$!
exec 7>"$work/first.in"
# first COMMAND...: one line to the first client. answered CMD VALUE N: waits until the first client has
# answered CMD with VALUE N times (one "CMD VALUE" line each).
first() { (trap '' PIPE && printf '%s\n' "$*" >&7) 2>/dev/null || fail "the first client left before: $*"; }
answered() {
    for _ in $(seq 100); do
        [ "$(grep -Ec "^$1 +$2 *\$" "$work/first.out")" -ge "$3" ] && return 0
        sleep 0.1
    done
    fail "the first client did not answer $1 with $2 ($3): $(cat "$work/first.out" "$work/first.err")"
    return 1
}
first V VFOB
first F 7074000
first f
answered f 7074000 1
out=$(rig V VFOA F 3573000 f 2>&1)
[ "$out" = 3573000 ] || fail "second client's VFO A: $out"
first V VFOB
first f
answered f 7074000 2
first T 1
first t
answered t 1 1
[ "$(rig t 2>&1)" = 1 ] || fail "another client does not see the transmitter keyed"
first T 0
first t
answered t 0 1
exec 7>&-
wait "$first" || fail "first client: $(cat "$work/first.err")"
out=$(rig t V VFOA f V VFOB f 2>&1)
[ "$out" = $'0\n3573000\n7074000' ] || fail "receiving on both VFOs: $out"
stop_server

# The simulated transceiver kept what the clients set (the transmitter is live state, not kept).
out=$("$CLI" --sim --sim-state "$work/sim.state" dds status 2>"$work/err")
grep -qx 'vfoA=3573000' <<<"$out" || fail "kept VFO A: $out"
grep -qx 'vfoB=7074000' <<<"$out" || fail "kept VFO B: $out"

# Split as Hamlib's client does it (it reads the transmit frequency, then sets it) after another client
# has put VFO B elsewhere: its "i" reads VFO B's real frequency and its "I" moves VFO B, also to VFO
# A's frequency, with and without VFO mode; leaving split leaves XIT as it was before.
# raw LINE...: the lines on a connection of their own (as a program of the user's would send them),
# then "q"; prints the replies.
raw() {
    exec 8<>"/dev/tcp/127.0.0.1/$port" || { fail "cannot connect to port $port"; return 1; }
    printf '%s\n' "$@" q >&8
    timeout 5 cat <&8
    exec 8<&-
}
# session OPTION... -- LINE...: one rigctl -m 2 session reading the lines from its input.
session() {
    local opts=()
    while [ "$1" != -- ]; do opts+=("$1"); shift; done
    shift
    printf '%s\n' "$@" | rig "${opts[@]}" - 2>"$work/session.err"
}
split_checks() { # MODE: plain or vfo
    local v="" o=() out
    if [ "$1" = vfo ]; then v=VFOA; o=(--vfo); fi
    out=$(raw "F $v 14074000" "S $v 1 VFOB" "I $v 7074000")
    [ "$out" = $'RPRT 0\nRPRT 0\nRPRT 0' ] || fail "$1: split by hand: $out"
    out=$(session "${o[@]}" -- "i $v" "I $v 14074500")
    [ "$(sed -n 's/^i *[A-Za-z]* *\([0-9][0-9]*\)$/\1/p' <<<"$out")" = 7074000 ] ||
        fail "$1: Hamlib's i did not read VFO B: $out $(cat "$work/session.err")"
    out=$(raw "f $v" "i $v" "s $v" "v")
    [ "$out" = $'14074000\n14074500\n1\nVFOB\nVFOA' ] || fail "$1: after Hamlib's I 14074500: $out"
    # Another client moves B again. A program in split first tells Hamlib's client which VFO transmits
    # (Hamlib compares with that VFO's frequency before it sets one), then sets the transmit frequency,
    # here to the receive frequency.
    raw "I $v 7074000" >/dev/null
    out=$(session "${o[@]}" -- "S $v 1 VFOB" "i $v" "I $v 14074000")
    [ "$(sed -n 's/^i *[A-Za-z]* *\([0-9][0-9]*\)$/\1/p' <<<"$out")" = 7074000 ] ||
        fail "$1: Hamlib's i after B moved again: $out $(cat "$work/session.err")"
    # Leaving split: split and XIT off as before "S 1" (with either on, split naming the receiving VFO
    # is refused, so "S 1 VFOA" shows that XIT is off), A still receiving.
    out=$(raw "i $v" "S $v 0 VFOA" "s $v" "S $v 1 VFOA" "s $v" "S $v 0 VFOA" "v")
    [ "$out" = $'14074000\nRPRT 0\n0\nVFOA\nRPRT 0\n1\nVFOA\nRPRT 0\nVFOA' ] ||
        fail "$1: after Hamlib's I 14074000, then S 0: $out"
    stop_server
}
start_server
split_checks plain
start_server --vfo
split_checks vfo

# Each request a program makes alone, in a session of its own, is answered at once. A client that
# waits for more than the server sends (Hamlib 4.6 asks "\get_lock_mode" before setting the mode, and
# other requests of its own) waits its whole time-out, 10 s or more: far beyond the bound here.
start_server
for req in "M USB 2400" "F 14074000" "T 1" "T 0" "S 1 VFOB" "I 7074000" "i" "V VFOB" "S 0 VFOA" "m" "s"; do
    began=$(date +%s%N)
    # shellcheck disable=SC2086 # the request's words are rigctl's arguments
    rig $req >/dev/null 2>"$work/rig.err" || fail "rigctl $req: $(cat "$work/rig.err")"
    ms=$((($(date +%s%N) - began) / 1000000))
    [ "$ms" -le 5000 ] || fail "rigctl $req took $ms ms (a request left unanswered?)"
done
stop_server

# A decimal comma in both programs' locale changes nothing on the wire.
mkdir -p "$work/locale"
if localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >/dev/null 2>&1; then
    pre=(env LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8)
    [ "$("${pre[@]}" locale decimal_point)" = , ] || fail "the de_DE locale does not use a decimal comma"
    start_server
    out=$(rig F 10136000 f 2>&1)
    [ "$out" = 10136000 ] || fail "comma locale: $out"
    stop_server
    pre=()
else
    echo "note: no de_DE locale could be built here; the comma locale part was skipped"
fi

[ "$fails" -eq 0 ] && echo "all CAT server checks passed"
exit $((fails > 0))
