#!/usr/bin/env bash
# tarnix-cli dsp record, history, differences and undo: the DSP's meters recorded from the simulated
# controller as CSV, the DSP window's change history read back (with a torn and a damaged line skipped),
# the DSP's stored set against the parameter files and written into them, an undo with nothing to undo,
# an undo refused where the DSP holds another value than the history.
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
# An unwritable file is refused before anything is recorded (a minute asked for, refused within 1 s).
t0=$(date +%s%N)
"$cli" --sim dsp record --seconds 60 -o "$work/no/such/folder/x.csv" 2>"$work/err"
rc=$?
t1=$(date +%s%N)
set -e
[ "$rc" = 4 ] || fail "an unwritable file exited $rc"
grep -q "Cannot write $work/no/such/folder/x.csv" "$work/err" || fail "message: $(cat "$work/err")"
[ $(((t1 - t0) / 1000000)) -lt 1000 ] || fail "the unwritable file was refused only after $(((t1 - t0) / 1000000)) ms"

# The readings go into the file as they come: a recording killed outright keeps its rows so far.
"$cli" --sim --vantor "$src/share/demo" dsp record --seconds 60 -o "$work/killed.csv" 2>/dev/null &
pid=$!
for _ in $(seq 100); do
    [ "$(wc -l <"$work/killed.csv" 2>/dev/null || echo 0)" -ge 6 ] && break
    sleep 0.1
done
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
head -1 "$work/killed.csv" | grep -q '^time,seconds,smeter_db,' || fail "killed: header $(head -1 "$work/killed.csv")"
[ "$(grep -c '^[0-9-]* [0-9:.]*,[0-9.]*,[0-9]' "$work/killed.csv")" -ge 5 ] ||
    fail "killed: rows $(cat "$work/killed.csv")"
[ "$(tail -c 1 "$work/killed.csv" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "killed: a torn last row"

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
out=$("$cli" --sim dsp undo 2>/dev/null)
rc=$?
set -e
[ "$rc" = 4 ] && [ "$out" = "refused=Nothing to undo." ] || fail "undo of nothing: exit $rc, $out"

# The history's last change (13 RX treble 5.00 -> 5.50, from an earlier session) against a DSP that holds
# 5.00 again: undo says so and sends nothing unless told to.
python3 - "$work/data/tarnix/History/dsp-changes-2031-05-07.log" <<'PY'
import sys
fields = [("id", "13"), ("t", "1936000000000"), ("p", "13"), ("name", "RX treble"), ("set", "green"),
          ("mode", "SSB"), ("before", "10"), ("after", "11"), ("from", "5.00"), ("to", "5.50"), ("route", "U"),
          ("sent", "1"), ("kind", "change"), ("ref", "0")]
line = "2031-05-07 20:00:00.000" + "".join("\t%s=%s" % f for f in fields)
h = 2166136261
for c in line.encode():
    h = ((h ^ c) * 16777619) & 0xFFFFFFFF
open(sys.argv[1], "w").write(line + "\tsum=%08x\n" % h)
PY
set +e
out=$("$cli" --sim --vantor "$src/share/demo" dsp undo 2>/dev/null)
rc=$?
set -e
[ "$rc" = 4 ] && [ "$out" = "refused=The DSP holds 13 RX treble 5.00 now, not 5.50 as the history has it after \
that change: it holds the value undo would send already. Nothing sent; --send-anyway sends it." ] ||
    fail "undo against the DSP's value: exit $rc, $out"
[ "$("$cli" dsp history | grep -c $'\tundo\t')" = 0 ] || fail "a refused undo was recorded"
out=$("$cli" --sim --vantor "$src/share/demo" dsp undo --send-anyway 2>/dev/null) || fail "--send-anyway exited $?"
echo "$out" | grep -qx "kind=undo" && echo "$out" | grep -qx "ref=13" || fail "--send-anyway: $out"

# The simulator runs values of its own (no --vantor): many differ from the demo files. Written into
# the files (the old ones kept as .BAK), only parameter 65 still differs: a load works it out from 63.
cp -r "$src/share/demo" "$work/vantor"
"$cli" settings set Vantor VantorFolder "$work/vantor"
set +e
out=$("$cli" --sim dsp differences 2>/dev/null)
rc=$?
set -e
[ "$rc" = 1 ] || fail "dsp differences exited $rc"
[ "$(echo "$out" | sed -n 1p)" = "#set=green mode=SSB" ] || fail "differences heading: $out"
echo "$out" | grep -qP '^14\tAGC decay\tgreen\tSSB\t[0-9.]+\t1\.00$' || fail "no AGC decay line: $out"
n=$(echo "$out" | grep -vc '^#')
out=$("$cli" --sim dsp differences --write 2>/dev/null) || fail "dsp differences --write exited $?"
echo "$out" | grep -qx "written=$n" || fail "written: $out"
echo "$out" | grep -qx "backup=$work/vantor/User2B2.BAK" || fail "backup: $out"
cmp "$work/vantor/User2B2.BAK" "$src/share/demo/User2B2.KVQ" || fail "the backup is not the old file"
set +e
out=$("$cli" --sim dsp differences 2>/dev/null)
set -e
[ "$(echo "$out" | grep -v '^#' | cut -f1)" = "65" ] || fail "after writing: $out"
echo "ok"
