#!/usr/bin/env bash
# tarnix-cli dds-clock: the values of the settings file as the clock window shows them, and the
# sends against a simulated controller (the bytes in the link trace, what the controller keeps in its
# state file, the refusal of negative values, a transfer that fails).
set -u
source "$(dirname "$0")/cli-lib.sh"
SRC="${TARNIX_SRC:?TARNIX_SRC names the source tree}"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# The trace's operations without their time stamps.
ops() { sed -E 's/^[0-9]+\.[0-9]{3} //' "$1"; }

cp -r "$SRC/share/demo" "$work/vantor"
mkdir -p "$work/empty"

# show: the demo folder's file, and the defaults where there is no file.
run 0 --vantor "$work/vantor" dds-clock show
[ "$out" = $'ddsclock=175000000\nlsboffset=10751000\nusboffset=10753700\ncwoffset=10752350\ncwoffsetenable=1' ] ||
    fail "show of the demo file printed: $out"
run 0 --vantor "$work/empty" dds-clock show
[ "$out" = $'ddsclock=175000000\nlsboffset=10751000\nusboffset=10753700\ncwoffset=10752350\ncwoffsetenable=0' ] ||
    fail "show without a file printed: $out"
printf '%s\n' "$err" | grep -q "does not exist: the defaults are used" || fail "no note of the missing file: $err"

# A clock outside the spin edit's range is shown, and sent, as the window brings it into the range.
printf '[rfconfig]\nddsclock=900000000\nlsboffset=-5\n' >"$work/odd.ini"
run 0 dds-clock show --ini "$work/odd.ini"
printf '%s\n' "$out" | grep -qx 'ddsclock=500000000' || fail "clock not brought into range: $out"
printf '%s\n' "$out" | grep -qx 'lsboffset=-5' || fail "negative offset not shown: $out"

# send offsets: "$$$CFG_U" and its block, then "$$$CFG_L" and its block.
run 0 --sim --sim-state "$work/state" --trace "$work/t1" --vantor "$work/vantor" dds-clock send offsets
[ "$out" = $'usboffset=10753700\nlsboffset=10751000' ] || fail "send offsets printed: $out"
ops "$work/t1" | grep -E '^(purge rx|write )' | tail -n 6 >"$work/seq"
[ "$(cat "$work/seq")" = "purge rx
write 9 24 24 24 43 46 47 5F 55 00
write 4 A4 16 A4 00
purge rx
write 9 24 24 24 43 46 47 5F 4C 00
write 4 18 0C A4 00" ] || fail "offsets on the wire: $(cat "$work/seq")"

# send cw (the demo file enables it) and clock; the controller keeps all of them across runs.
run 0 --sim --sim-state "$work/state" --trace "$work/t2" --vantor "$work/vantor" dds-clock send cw
[ "$out" = $'cwoffset=10752350\ncwoffsetenable=1' ] || fail "send cw printed: $out"
ops "$work/t2" | grep -q '^write 5 5E 11 A4 00 01$' || fail "CW block not on the wire: $(ops "$work/t2")"
run 0 --sim --sim-state "$work/state" --vantor "$work/vantor" dds-clock send clock
[ "$out" = 'ddsclock=175000000' ] || fail "send clock printed: $out"
grep -q '^config=C0 49 6E 0A 18 0C A4 00 A4 16 A4 00 ' "$work/state" ||
    fail "controller did not keep clock and offsets: $(grep '^config=' "$work/state" | cut -c1-60)"
grep -qx 'cwoffset=5E 11 A4 00 01' "$work/state" || fail "controller did not keep the CW block: $(grep '^cwoffset=' "$work/state")"

# A negative value is refused by its field's name before the link is even opened: exit 4, no order.
run 4 --sim --trace "$work/t3" dds-clock send offsets --ini "$work/odd.ini"
printf '%s\n' "$err" | grep -q 'LSB offset (Hz) is negative (-5)' || fail "refusal message: $err"
! ops "$work/t3" 2>/dev/null | grep -q '^write 9 24 24 24 43 46 47 5F' || fail "something was sent: $(ops "$work/t3")"

# A value the file does not really hold (it would read as the default) is refused by key and value.
printf '[rfconfig]\nddsclock=3OOOOOOOO\nusboffset=\nlsboffset=10751000\ncwoffset=0x11E1A300\n' >"$work/typo.ini"
for what in clock offsets cw; do
    rm -f "$work/t4"
    run 4 --sim --trace "$work/t4" dds-clock send "$what" --ini "$work/typo.ini"
    printf '%s\n' "$err" | grep -q 'Nothing was sent to Kelvox: [a-z]*=[^ ]* in section \[rfconfig\]' ||
        fail "send $what refusal: $err"
    ! ops "$work/t4" 2>/dev/null | grep -q '^write 9 24 24 24 43 46 47 5F' || fail "send $what sent something"
done
printf '%s\n' "$err" | grep -qF 'cwoffset=0x11E1A300 in section [rfconfig] of KelvoxEemem.ini is not a whole decimal number' ||
    fail "cw refusal does not name the value: $err"

# A controller that vanishes at the command: exit 3.
run 3 --sim --sim-fault CFG_D:vanish --vantor "$work/vantor" dds-clock send clock
printf '%s\n' "$err" | grep -q 'sending ddsclock to the Kelvox failed' || fail "failure message: $err"

# Usage errors.
run 1 dds-clock send everything
run 1 dds-clock show extra
run 1 dds-clock

[ "$failures" -eq 0 ] || exit 1
echo "ok"
