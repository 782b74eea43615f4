#!/usr/bin/env bash
# The dds verbs of tarnix-cli against the simulated controller: the frequency payload in the link
# trace, the transceiver kept across runs in the state file, button actions, MOX and failures.
set -u
source "$(dirname "$0")/cli-lib.sh"

# field NAME: the value of a field=value line of $out.
field() {
    printf '%s\n' "$out" | sed -n "s/^$1=//p"
}

state="$work/state"

# Tuning VFO B: the command and its five payload bytes in the trace, then the status shows it.
run 0 --sim --sim-state "$state" --trace "$work/trace" dds freq B 14307000
grep -A1 ' write 9 24 24 24 44 44 53 5F 46 00$' "$work/trace" >"$work/seq" || fail "no \$\$\$DDS_F in the trace"
sed -n 2p "$work/seq" | grep -Eq '^[0-9]+\.[0-9]{3} write 5 B8 4E DA 00 01$' ||
    fail "the DDS_F payload is not B8 4E DA 00 01: $(cat "$work/seq")"
run 0 --sim --sim-state "$state" dds status
[ "$(field vfoB)" = 14307000 ] || fail "dds status after the tuning: $out"
[ "$(field bandB)" = 20 ] || fail "VFO B is not on 20 m: $out"
for f in vfoA mode band split rit xit tx smeter; do
    printf '%s\n' "$out" | grep -q "^$f=" || fail "dds status has no $f line: $out"
done
# The frequency texts as the window shows them, after the fields.
[ "$(printf '%s\n' "$out" | tail -n 1)" = " 14.307.000" ] || fail "no frequency text of VFO B: $out"
[ "$(printf '%s\n' "$out" | tail -n 2 | head -n 1)" = "   7.100.000" ] || fail "no frequency text of VFO A: $out"

# A button: "Narrow" on VFO A, then the status it brings.
run 0 --sim dds button F 0
[ "$(field filterA)" = 1 ] || fail "the filter of VFO A did not change: $out"
run 0 --sim --sim-state "$state" dds button S
[ "$(field split)" = 1 ] || fail "split is not on: $out"

# MOX keys the transmitter (live state: within one run only), and back.
run 0 --sim dds mox on
run 0 --sim dds mox off

# A frequency is what the window's typed entry takes, 0 to 99999999 Hz, written as a whole decimal
# number: anything else is refused by name before the link opens, and nothing reaches the radio.
for bad in -250 -1 100000000 2147483647 4294967296 1e6 0x100 14.307 14307000x "" " 7000000" "7 000 000"; do
    rm -f "$work/refused"
    run 1 --sim --trace "$work/refused" dds freq A "$bad"
    printf '%s\n' "$err" | grep -qF "dds freq: $bad is not a frequency the DDS window tunes to" ||
        fail "dds freq A '$bad' not refused by name: $err"
    ! grep -q ' write 9 24 24 24 44 44 53 5F 46 00$' "$work/refused" 2>/dev/null ||
        fail "dds freq A '$bad' reached the radio"
done
for good in 0 99999999 +7000000; do
    run 0 --sim --sim-state "$work/edges" dds freq A "$good"
    run 0 --sim --sim-state "$work/edges" dds status
    [ "$(field vfoA)" = "${good#+}" ] || fail "dds freq A $good: $out"
done

# Usage errors and failed transactions.
run 1 --sim dds freq C 100
run 1 --sim dds freq A lots
run 1 --sim dds button FF
run 1 --sim dds button F 300
run 1 --sim dds mox maybe
run 1 --sim dds
run 3 --sim --sim-fault DDS_S:short dds status
run 3 --sim --sim-fault DDS_F:vanish=9 dds freq A 7000000
run 2 dds status

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "test_cli_dds: all checks passed"
