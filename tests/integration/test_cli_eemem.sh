#!/usr/bin/env bash
# tarnix-cli eemem save|load and hardware show|set against a simulated controller whose EEPROM is kept
# in a state file between runs, on a copy of the demo Vantor folder.
set -euo pipefail
cli=${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}
src=${TARNIX_SRC:?TARNIX_SRC names the source tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
fail() { echo "FAIL: $*" >&2; exit 1; }
sim=(--sim --sim-state "$work/state")

cp -r "$src/share/demo" "$work/vantor"
ini=$work/vantor/KelvoxEemem.ini

# The demo file into the controller, every block read back equal.
"$cli" "${sim[@]}" --trace "$work/trace" --vantor "$work/vantor" eemem load --verify >"$work/out" 2>"$work/err" ||
    fail "load --verify exited $?: $(cat "$work/out" "$work/err")"
grep -qx "Kelvox internal EEPROM data loaded from KelvoxEemem.ini" "$work/out" || fail "load text: $(cat "$work/out")"
grep -qx "verify: all 13 blocks read back as sent" "$work/out" || fail "verify: $(cat "$work/out")"

# In the trace every block is its command's write (with the NUL), then the block in one write, then a
# second's pause (not after the last block).
hexOf() { printf '%s\0' "$1" | od -An -tx1 | tr 'a-f' 'A-F' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
n=0
for entry in CFG_I:124 CFG_J:5 L_STK_L:80 L_STK_S:80 L_STK_C:80 L_STK_7:48 L_STK_8:48 L_STK_9:48 L_STK_0:48 \
    L_STK_V:64 L_I2C_D:40 L_I2C_L:96 L_I2C_I:24; do
    cmd='$$$'${entry%%:*}
    size=${entry##*:}
    n=$((n + 1))
    line=$(grep -n " write $((${#cmd} + 1)) $(hexOf "$cmd")\$" "$work/trace" | head -1 | cut -d: -f1)
    [ -n "$line" ] || fail "no write of $cmd in the trace"
    next=$(sed -n "$((line + 1))p" "$work/trace")
    echo "$next" | grep -Eq "^[0-9]+\.[0-9]{3} write $size( [0-9A-F]{2}){$size}\$" ||
        fail "$cmd is not followed by its $size-byte block: $next"
    after=$(sed -n "$((line + 2))p" "$work/trace")
    if [ "$n" -lt 13 ]; then
        echo "$after" | grep -Eq ' pause 1000$' || fail "no pause of a second after $cmd: $after"
    fi
    [ "$cmd" != '$$$CFG_I' ] || echo "$next" | grep -q " write 124 C0 49 6E 0A 18 0C A4 00 A4 16 A4 00 " ||
        fail "configuration block does not start with the demo's clock and offsets: $next"
done

# Saved into a new file, every value that travels comes back; only the 6 m slot (never sent) differs.
"$cli" "${sim[@]}" eemem save --ini "$work/new.ini" >"$work/out" 2>"$work/err" || fail "save --ini exited $?"
grep -qx "Kelvox internal EEPROM data saved to KelvoxEemem.ini" "$work/out" || fail "save text: $(cat "$work/out")"
"$cli" eemem-ini show --ini "$ini" | grep -v '6m' >"$work/demo.txt"
"$cli" eemem-ini show --ini "$work/new.ini" | grep -v '6m' >"$work/new.txt"
diff "$work/demo.txt" "$work/new.txt" >"$work/diff" || fail "values changed on the way: $(cat "$work/diff")"

# Saved over the Vantor folder's file: the old one is kept in Backups/ and named.
cp "$ini" "$work/before.ini"
"$cli" "${sim[@]}" --vantor "$work/vantor" eemem save >"$work/out" 2>"$work/err" || fail "save exited $?"
copy=$(ls "$work/vantor/Backups")
echo "$copy" | grep -Eqx 'KelvoxEemem-[0-9]{8}-[0-9]{6}\.ini' || fail "backup name: $copy"
cmp "$work/vantor/Backups/$copy" "$work/before.ini" || fail "the backup is not the previous file"
grep -qx "The previous file was kept as Backups/$copy" "$work/out" || fail "message does not name the copy: $(cat "$work/out")"

# A short reply to the ninth block: exit 3, file and backups untouched.
cp "$ini" "$work/before.ini"
set +e
"$cli" "${sim[@]}" --sim-fault 'S_STK_9:short=8' --vantor "$work/vantor" eemem save >"$work/out" 2>"$work/err"
rc=$?
set -e
[ "$rc" = 3 ] || fail "short reply exited $rc"
grep -qx "Kelvox internal EEPROM data save FAILED" "$work/out" || fail "save failure text: $(cat "$work/out")"
grep -qF 'no complete reply to $$$S_STK_9' "$work/err" || fail "failing block not named: $(cat "$work/err")"
cmp "$ini" "$work/before.ini" || fail "a failed save changed the file"
[ "$(ls "$work/vantor/Backups" | wc -l)" = 1 ] || fail "a failed save made a backup"

# A block that comes back different: the first differing byte is named, exit 5.
set +e
"$cli" "${sim[@]}" --sim-fault 'S_STK_7:garbage' --vantor "$work/vantor" eemem load --verify >"$work/out" 2>"$work/err"
rc=$?
set -e
[ "$rc" = 5 ] || fail "garbage read back exited $rc: $(cat "$work/out")"
grep -Eqx 'block \$\$\$L_STK_7 byte [0-9]+: sent [0-9A-F]{2}, read [0-9A-F]{2}' "$work/out" ||
    fail "difference not reported: $(cat "$work/out")"

# A controller that never wrote its memory holds FF FF FF FF in every 32-bit field (clock, offsets,
# every frequency): saved, the file holds 4294967295 (no negative value), and loading it back passes
# --verify and leaves every block as it was.
awk -F= 'BEGIN { OFS = "=" }
!/=/ { print; next }
{
    n = split($2, b, " "); slots = 0
    if ($1 == "config") for (i = 1; i <= 12; i++) b[i] = "FF"
    if ($1 == "cwoffset") for (i = 1; i <= 4; i++) b[i] = "FF"
    if ($1 ~ /^band(last|ssb|cw)$/) slots = 10
    if ($1 ~ /^mem6[0789]$/) slots = 6
    if ($1 == "vfo") slots = 8
    for (s = 0; s < slots; s++) for (i = 1; i <= 4; i++) b[8 * s + i] = "FF"
    out = b[1]; for (i = 2; i <= n; i++) out = out " " b[i]
    print $1, out
}' "$work/state" >"$work/ffstate"
ffsim=(--sim --sim-state "$work/ffstate")
blocks='^(config|cwoffset|bandlast|bandssb|bandcw|mem67|mem68|mem69|mem60|vfo|i2ctasks|i2clabels|i2coptions)='
grep -E "$blocks" "$work/ffstate" >"$work/ff-before"
"$cli" "${ffsim[@]}" eemem save --ini "$work/ff.ini" >"$work/out" 2>"$work/err" || fail "FF save exited $?"
for key in ddsclock lsboffset usboffset cwoffset Last80mFreq SSB160mFreq CW10mFreq Mem6066Freq PowerOnFreq VFO7Freq; do
    grep -q "^$key=4294967295"$'\r'"\?\$" "$work/ff.ini" || fail "$key not saved as 4294967295"
done
! grep -q '=-' "$work/ff.ini" || fail "a negative value in the saved file: $(grep '=-' "$work/ff.ini")"
"$cli" "${ffsim[@]}" eemem load --ini "$work/ff.ini" --verify >"$work/out" 2>"$work/err" ||
    fail "FF load --verify exited $?: $(cat "$work/out" "$work/err")"
grep -qx "verify: all 13 blocks read back as sent" "$work/out" || fail "FF verify: $(cat "$work/out")"
grep -E "$blocks" "$work/ffstate" | diff "$work/ff-before" - >"$work/diff" || fail "FF blocks changed: $(cat "$work/diff")"
# The older form of the same bytes, -1, loads the same.
sed -i 's/=4294967295/=-1/' "$work/ff.ini"
"$cli" "${ffsim[@]}" eemem load --ini "$work/ff.ini" --verify >"$work/out" 2>"$work/err" ||
    fail "load of -1 exited $?: $(cat "$work/err")"
grep -E "$blocks" "$work/ffstate" | diff "$work/ff-before" - >"$work/diff" || fail "-1 blocks differ: $(cat "$work/diff")"

# A negative value is refused before anything is sent: exit 4, the key named.
sed -i 's/^TouchCalLeft=.*/TouchCalLeft=-200/' "$work/new.ini"
set +e
"$cli" "${sim[@]}" --trace "$work/trace2" eemem load --ini "$work/new.ini" >"$work/out" 2>"$work/err"
rc=$?
set -e
[ "$rc" = 4 ] || fail "negative value exited $rc"
grep -qF "TouchCalLeft=-200 in section [touchpanel]" "$work/err" || fail "key not named: $(cat "$work/err")"
! grep -q "$(hexOf '$$$CFG_I')" "$work/trace2" || fail "a block was sent"

# Values that are no value of their field (a letter O for a zero, nothing, too large, an exponent,
# hexadecimal) are refused the same way, rather than sent as the default: exit 4, section, key and value
# named, no block sent.
for bad in 3OOOOOOOO "" 4294967296 3e8 0x11E1A300; do
    sed "s/^ddsclock=.*/ddsclock=$bad/" "$ini" >"$work/typo.ini"
    rm -f "$work/trace3"
    set +e
    "$cli" "${sim[@]}" --trace "$work/trace3" eemem load --ini "$work/typo.ini" --verify >"$work/out" 2>"$work/err"
    rc=$?
    set -e
    [ "$rc" = 4 ] || fail "ddsclock=$bad exited $rc: $(cat "$work/out" "$work/err")"
    grep -qF "Nothing was sent to Kelvox: ddsclock=$bad in section [rfconfig] of KelvoxEemem.ini" "$work/err" ||
        fail "ddsclock=$bad not named: $(cat "$work/err")"
    ! grep -Eq ' (open|write) ' "$work/trace3" 2>/dev/null || fail "ddsclock=$bad: the link was used"
    ! grep -q "verify:" "$work/out" || fail "ddsclock=$bad: verified after a refusal"
done

# A file saved "UTF-8 with BOM" whose first line is its first section reads whole: the file's clock is
# sent, not the default.
{ printf '\xEF\xBB\xBF'; sed -n '/^\[rfconfig\]/,$p' "$ini" | sed 's/^ddsclock=.*/ddsclock=180000000/'; } >"$work/bom.ini"
[ "$(head -c 13 "$work/bom.ini" | od -An -tx1 | tr -d ' \n')" = "efbbbf5b7266636f6e6669675d" ] ||
    fail "the BOM file does not start with the mark and [rfconfig]"
"$cli" "${sim[@]}" --trace "$work/trace4" eemem load --ini "$work/bom.ini" --verify >"$work/out" 2>"$work/err" ||
    fail "BOM load exited $?: $(cat "$work/out" "$work/err")"
grep -q " write 124 00 95 BA 0A " "$work/trace4" || fail "the BOM file's clock was not sent: $(grep ' write 124 ' "$work/trace4")"
grep -qx "verify: all 13 blocks read back as sent" "$work/out" || fail "BOM verify: $(cat "$work/out")"

# The hardware block: fields changed by text or number, kept in the controller, shown as the window shows
# them; a value the window would not take is refused before anything is sent.
"$cli" "${sim[@]}" hardware set rtc 'pcf8563 / rtc-8564' callsign PA3XYZ multiplier 8 pwm_meter 1 \
    display 2 >"$work/out" 2>"$work/err" || fail "hardware set exited $?: $(cat "$work/err")"
grep -qx "Hardware settings written to Kelvox 24LC512 EEPROM" "$work/out" || fail "hardware text: $(cat "$work/out")"
"$cli" "${sim[@]}" hardware show >"$work/out" 2>"$work/err" || fail "hardware show exited $?"
for want in "rtc=PCF8563 / RTC-8564" "callsign=PA3XYZ" "multiplier=8" "pwm_meter=1" \
    "display=S1D13700 mono graphics panel 320x240  8080" "welcome1=Kelvox simulator"; do
    grep -qxF "$want" "$work/out" || fail "hardware show lacks '$want': $(cat "$work/out")"
done
raw=($("$cli" "${sim[@]}" send '$$$CFG_R' 2>/dev/null))
[ "${raw[4]} ${raw[5]} ${raw[80]}" = "08 F7 02" ] || fail "hardware bytes 4, 5, 80: ${raw[4]} ${raw[5]} ${raw[80]}"
for bad in "multiplier 21" "callsign TOOLONGCALL" "rtc 7" "nine_bpfs 1" "colour red" "rtc"; do
    set +e
    "$cli" "${sim[@]}" hardware set $bad >/dev/null 2>&1
    rc=$?
    set -e
    [ "$rc" = 1 ] || fail "hardware set $bad exited $rc"
done
echo "test_cli_eemem: all checks passed"
