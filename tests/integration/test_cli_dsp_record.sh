#!/usr/bin/env bash
# tarnix-cli dsp record and dsp history: the DSP's meters recorded from the simulated controller as
# CSV, and the DSP window's change history read back (with a torn and a damaged line skipped).
set -euo pipefail
cli=${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}
src=${TARNIX_SRC:?TARNIX_SRC names the source tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
fail() { echo "FAIL: $*" >&2; exit 1; }

# Three seconds at the window's telemetry rate (a reading every 180 ms).
out=$("$cli" --sim --vantor "$src/share/demo" dsp record --seconds 3 -o "$work/meters.csv" 2>"$work/err") ||
    fail "dsp record exited $?: $(cat "$work/err")"
echo "$out" | grep -qx "file=$work/meters.csv" || fail "no file line: $out"
samples=$(echo "$out" | sed -n 's/^samples=//p')
[ "$samples" -ge 12 ] || fail "only $samples samples: $out"
head -1 "$work/meters.csv" | grep -q '^time,seconds,smeter_db,agc_db,ad603_db,adc_db,total_gain_db,tp1_db,' ||
    fail "header: $(head -1 "$work/meters.csv")"
[ "$(($(wc -l <"$work/meters.csv") - 1))" = "$samples" ] || fail "rows and samples differ"
# Receiving: S-meter and AGC filled in, the transmit columns empty.
sed -n 2p "$work/meters.csv" | grep -qE '^[0-9-]+ [0-9:.]+,[0-9.]+,[0-9]+\.[0-9]{2},[0-9]+\.[0-9]{2},.*,,,,$' ||
    fail "a row: $(sed -n 2p "$work/meters.csv")"

set +e
"$cli" --sim dsp record --seconds 0 -o "$work/x.csv" 2>/dev/null
[ $? = 1 ] || fail "--seconds 0 was taken"
"$cli" --sim dsp record --seconds 1 -o "$work/no/such/folder/x.csv" 2>"$work/err"
rc=$?
set -e
[ "$rc" = 4 ] || fail "an unwritable file exited $rc"
grep -q "Cannot write $work/no/such/folder/x.csv" "$work/err" || fail "message: $(cat "$work/err")"

# No history yet: the heading alone.
[ "$("$cli" dsp history)" = "$(printf '#time\tid\tparam\tname\tset\tmode\tfrom\tto\troute\tsent\tkind\tref')" ] ||
    fail "empty history"
# A damaged line and a torn last line are skipped and counted.
mkdir -p "$work/data/tarnix/History"
printf 'not a change\nhalf a li' >"$work/data/tarnix/History/dsp-changes-2031-05-06.log"
out=$("$cli" dsp history 2>"$work/err") || fail "dsp history exited $?"
[ "$(echo "$out" | wc -l)" = 1 ] || fail "history lines: $out"
grep -q "1 torn and 1 damaged lines skipped" "$work/err" || fail "no word of the skipped lines: $(cat "$work/err")"
set +e
"$cli" dsp history --param 0 2>/dev/null
[ $? = 1 ] || fail "--param 0 was taken"
set -e
echo "ok"
