#!/usr/bin/env bash
# The diagnostics verbs of tarnix-cli against the simulated controller: port registers, the front-end
# DACs and the real-time clock of each kind the hardware block can name.
set -u
source "$(dirname "$0")/cli-lib.sh"
export TZ=UTC

# The value of a field=value line of $out.
field() { printf '%s\n' "$out" | sed -n "s/^$1=//p"; }

# --- ports ---------------------------------------------------------------------------------------
run 0 --sim ports read
[ "$(printf '%s\n' "$out" | wc -l)" -eq 11 ] || fail "ports read gave: $out"
[ "$(printf '%s\n' "$out" | head -1)" = "PORTA=00" ] && [ "$(printf '%s\n' "$out" | tail -1)" = "PORTL=00" ] ||
    fail "ports read lines: $out"
# Every pin set: port D keeps only bits 7, 1, 0 and port G bits 5..0, on the wire as well.
run 0 --sim --trace "$work/trace" ports write FFFFFFFFFFFFFFFFFFFFFF
[ "$(field PORTD)" = "83" ] && [ "$(field PORTG)" = "3F" ] && [ "$(field PORTK)" = "FF" ] || fail "ports write: $out"
grep -q ' write 11 FF FF FF 83 FF FF 3F FF FF FF FF$' "$work/trace" || fail "ports payload: $(cat "$work/trace")"
grep -q ' pause 500$' "$work/trace" || fail "no 500 ms pause after the port write"
run 1 --sim ports write 80
run 1 --sim ports write 80000000000000000000ZZ
run 3 --sim --sim-fault DIA_R:short ports read
printf '%s\n' "$err" | grep -q "Failed to read port data" || fail "short port read: $err"

# --- DACs -----------------------------------------------------------------------------------------
run 0 --sim --trace "$work/trace" dac set M 4095
[ "$(field mixer)" = "4095" ] || fail "dac set M: $out"
grep -A1 ' write 11 24 24 24 4C 5F 49 32 43 5F 4D 00$' "$work/trace" | grep -q ' write 2 FF 0F$' ||
    fail "mixer DAC bytes: $(cat "$work/trace")"
run 0 --sim dac set S 7
[ "$(field squarer)" = "7" ] || fail "dac set S: $out"
run 1 --sim dac set M 4096
run 1 --sim dac set X 1
# Only a whole decimal number is a DAC value: an exponent, hexadecimal, a fraction or blanks are refused
# before the link opens, not read as some other number.
for bad in 1e3 0x10 4095.0 " 7" 7x ""; do
    run 1 --sim --trace "$work/refused" dac set M "$bad"
    ! grep -q ' write 11 24 24 24 4C 5F 49 32 43 5F 4D 00$' "$work/refused" 2>/dev/null || fail "dac set M '$bad' was sent"
done

# --- clock ----------------------------------------------------------------------------------------
state="$work/state"
# hwkind BYTE: the hardware block of the kept controller with byte 80 set to BYTE (hex).
hwkind() {
    run 0 --sim --sim-state "$state" send '$$$CFG_R'
    local -a b
    read -r -a b <<<"$out"
    b[80]="$1"
    run 0 --sim --sim-state "$state" send '$$$CFG_W' --payload "${b[*]}"
}

# The simulator's default: a DS3231.
run 0 --sim --sim-state "$state" rtc show
[ "$(printf '%s\n' "$out" | cut -d= -f1 | tr '\n' ' ')" = "kind date time aging fout offset " ] ||
    fail "DS3231 fields: $out"
[ "$(field kind)" = "DS3231 / DS3232" ] && [ "$(field fout)" = "1 Hz" ] || fail "DS3231 show: $out"

# Set from the PC clock: read back within two seconds of UTC.
run 0 --sim rtc set-utc
got=$(date -u -d "$(field date) $(field time)" +%s)
now=$(date -u +%s)
[ $((now - got)) -le 2 ] && [ $((got - now)) -le 2 ] || fail "set-utc read back $(field date) $(field time)"

# A date set is kept by the clock's battery across runs; registers read back as sent.
run 0 --sim --sim-state "$state" rtc set datetime "2031-05-06 07:08:09"
[ "$(field date)" = "2031-05-06" ] && [ "$(field time)" = "07:08:09" ] || fail "set datetime: $out"
run 0 --sim --sim-state "$state" --trace "$work/trace" rtc set aging -12.8
[ "$(field aging)" = "-12.8" ] || fail "aging: $out"
grep -q ' write 1 80$' "$work/trace" || fail "aging byte: $(cat "$work/trace")"
run 0 --sim --sim-state "$state" --trace "$work/trace" rtc set offset -5.5
[ "$(field offset)" = "-5.5" ] || fail "offset: $out"
grep -q ' write 1 F5$' "$work/trace" || fail "offset byte"
run 0 --sim --sim-state "$state" rtc set fout 3
[ "$(field fout)" = "8192 Hz" ] || fail "fout: $out"
run 0 --sim --sim-state "$state" rtc show
[ "$(field date)" = "2031-05-06" ] && [ "$(field aging)" = "-12.8" ] && [ "$(field offset)" = "-5.5" ] ||
    fail "kept across runs: $out"

# Refused before anything is sent.
run 1 --sim rtc set datetime "2100-01-01 00:00:00"
printf '%s\n' "$err" | grep -q "Year must be between 2000 and 2099" || fail "year 2100: $err"
run 1 --sim rtc set datetime "2025-02-30 12:00:00"
printf '%s\n' "$err" | grep -q "Invalid date" || fail "30 February: $err"
run 1 --sim rtc set aging 13
for bad in 1e1 0x5 5. .5 "" "-"; do
    run 1 --sim rtc set offset "$bad"
done
run 1 --sim rtc set trimming 12.5 # a DS3231 has no analogue trimming

# An ISL1220: trimming in place of aging, and its 17-line frequency list.
hwkind 01
run 0 --sim --sim-state "$state" rtc show
[ "$(field kind)" = "ISL1220" ] && [ -n "$(field trimming)" ] && [ -z "$(field aging)" ] || fail "ISL1220: $out"
for case in "4.5 20" "12.25 3F" "12.5 00" "20.25 1F"; do
    set -- $case
    run 0 --sim --sim-state "$state" --trace "$work/trace" rtc set trimming "$1"
    [ "$(field trimming)" = "$1" ] || fail "trimming $1 read back as $(field trimming)"
    grep -q " write 1 $2\$" "$work/trace" || fail "trimming $1 not sent as $2"
done

# No clock: the kind and the offset only; the date cannot be set.
hwkind 00
run 0 --sim --sim-state "$state" rtc show
[ "$out" = $'kind=No RTC selected\noffset=-5.5' ] || fail "no clock: $out"
run 3 --sim --sim-state "$state" rtc set-utc

# A hardware block that cannot be read.
run 3 --sim --sim-fault CFG_R:short rtc show
printf '%s\n' "$err" | grep -q "RTC: Hardware read failed" || fail "hardware read: $err"

[ "$failures" -eq 0 ] || exit 1
echo "diagnostics verbs: ok"
