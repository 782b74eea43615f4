#!/usr/bin/env bash
# tarnix-cli swr show / normalise / send / save / adc on the default calibration files and files of our own,
# against the simulated controller: the printed lines, the trace of a send and the exit codes
# (0 done, 4 a file or its points refused, 5 the checksums differ, 1 a name without .fwd or .ref).
set -u
source "$(dirname "$0")/cli-lib.sh"
SRC=${TARNIX_SRC:?TARNIX_SRC names the source tree}
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
fwd="$SRC/share/Caldata/Bramble_default.fwd"
ref="$SRC/share/Caldata/Bramble_default.ref"

# show: the settings as field=value, then the 32 points.
run 0 swr show "$fwd"
[ "$(sed -n 2p <<<"$out")" = "FullScaleWatts=150" ] || fail "show header: $out"
[ "$(grep -c '^[0-9]* [0-9-]* [0-9-]*$' <<<"$out")" = 32 ] || fail "show points: $out"
[ "$(grep '^1 ' <<<"$out")" = "1 0 0" ] || fail "show point 1: $out"

# normalise: exactly 32 lines, ADC 32 k and the watts rising.
run 0 swr normalise "$fwd"
[ "$(wc -l <<<"$out")" = 32 ] || fail "normalise lines: $out"
[ "$(awk '$1 != 32 * (NR - 1) { bad = 1 } END { print bad + 0 }' <<<"$out")" = 0 ] || fail "ADC column: $out"
[ "$(awk 'NR > 1 && $2 < prev { bad = 1 } { prev = $2 } END { print bad + 0 }' <<<"$out")" = 0 ] ||
    fail "watts fall: $out"

# Five points: the message on standard error, exit 4; a file of another size, exit 4 naming it.
head -c 848 /dev/zero >"$work/five.fwd"
printf '\x64\x00\x00\x00\xf4\x01\x00\x00\xc8\x00\x00\x00\xb0\x04\x00\x00\x2c\x01\x00\x00\xd0\x07\x00\x00\x90\x01\x00\x00\xb8\x0b\x00\x00' |
    dd of="$work/five.fwd" bs=1 seek=280 conv=notrunc status=none
run 4 swr normalise "$work/five.fwd"
[ -z "$out" ] || fail "normalise printed a table for five points: $out"
grep -q "You have only 5 calibration points" "$work/err" || fail "five points message: $(cat "$work/err")"
head -c 100 /dev/zero >"$work/short.fwd"
run 4 swr show "$work/short.fwd"
grep -qF "$work/short.fwd" "$work/err" || fail "wrong size message: $(cat "$work/err")"

# send: the trace shows the command, the count 00 48 and the 72 bytes (64 + 8); both checksums agree.
for f in "$fwd" "$ref"; do
    run 0 --sim --trace "$work/trace" swr send "$f"
    pc=$(sed -n 's/^Checksum on bytes sent from PC  =  //p' <<<"$out")
    kx=$(sed -n 's/^Checksum on bytes as received by Kelvox  =  //p' <<<"$out")
    [ -n "$pc" ] && [ "$pc" = "$kx" ] || fail "checksums '$pc' and '$kx': $out"
    grep -q ' write 9 24 24 24 53 57 52 5F 43 00' "$work/trace" || fail "no \$\$\$SWR_C in the trace"
    grep -q ' write 2 00 48' "$work/trace" || fail "no count in the trace"
    grep -q ' write 64 ' "$work/trace" || fail "no 64-byte piece in the trace"
    letter=46
    [ "$f" = "$ref" ] && letter=52
    grep -qE " write 8 ([0-9A-F]{2} ){6}${letter} 00$" "$work/trace" || fail "no 8-byte piece ending ${letter}00"
done

# A checksum that does not come back right: exit 5. A name without .fwd or .ref: exit 1.
run 5 --sim --sim-fault SWR_C:garbage=2 swr send "$fwd"
cp "$fwd" "$work/cal.bin"
run 1 --sim swr send "$work/cal.bin"

# save: the source's points with the new comment, the source untouched; no source or a long comment,
# exit 1; an unreadable source, exit 4 and nothing written.
cp "$fwd" "$work/source.fwd"
run 0 swr save "$work/saved.fwd" --from "$work/source.fwd" --comment "antenna 2"
cmp -s "$fwd" "$work/source.fwd" || fail "save changed its source"
run 0 swr show "$work/saved.fwd"
grep -qx "Comment=antenna 2" <<<"$out" || fail "saved comment: $out"
run 0 swr show "$fwd"
want=$(grep -v '^Comment=' <<<"$out")
run 0 swr show "$work/saved.fwd"
[ "$(grep -v '^Comment=' <<<"$out")" = "$want" ] || fail "saved points differ from the source's: $out"
run 1 swr save "$work/other.fwd"
run 1 swr save "$work/other.fwd" --from "$fwd" --comment "$(printf 'x%.0s' {1..256})"
run 4 swr save "$work/other.fwd" --from "$work/short.fwd"
[ ! -e "$work/other.fwd" ] || fail "a refused save wrote a file"

# adc: receiving, the detectors show a few counts; the default files are found once installed.
mkdir -p "$work/data/tarnix/Caldata"
cp "$fwd" "$ref" "$work/data/tarnix/Caldata/"
run 0 --sim swr adc
grep -qE '^forward adc=[0-9]+ watts=[0-9.]+$' <<<"$out" || fail "adc forward line: $out"
grep -qE '^reflected adc=[0-9]+ watts=[0-9.]+$' <<<"$out" || fail "adc reflected line: $out"
! grep -q "file not found" "$work/err" || fail "adc warned: $(cat "$work/err")"
# Without the files the readings still come, with the warnings.
rm -r "$work/data/tarnix/Caldata"
run 0 --sim swr adc
grep -q "Forward calibration file not found" "$work/err" || fail "no forward warning: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "test_cli_swr: ok"
