#!/usr/bin/env bash
# tarnix-cli tft-flash, lumo and debug against a simulated controller: the flash file on the wire with
# its progress and checksums (and the files refused before anything is sent), the display board's
# address and signature row kept by the controller across runs, and the variable and port lists.
set -u
source "$(dirname "$0")/cli-lib.sh"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

ops() { sed -E 's/^[0-9]+\.[0-9]{3} //' "$1"; }

# --- tft-flash ---
printf 'abc' >"$work/abc.DF"
run 0 --sim --trace "$work/t1" tft-flash "$work/abc.DF"
[ "$out" = $'Checksum on send =  297\nChecksum back from Kelvox  =  297' ] || fail "abc checksums: $out"
printf '%s\n' "$err" | tr '\r' '\n' | grep -q '^Flash code: 3 bytes sent ' || fail "abc progress: $err"
ops "$work/t1" | grep -E '^(purge rx|write |pause )' | tail -n 9 >"$work/seq"
[ "$(cat "$work/seq")" = "purge rx
write 9 24 24 24 43 46 47 5F 46 00
pause 1
write 4 03 00 00 00
pause 10
purge rx
write 3 61 62 63
pause 40
pause 600" ] || fail "abc on the wire: $(cat "$work/seq")"

head -c 300 /dev/urandom >"$work/r300.df"
run 0 --sim --trace "$work/t2" tft-flash "$work/r300.df"
# Each step: the progress text, then the bytes written of the size, the percentage and the time left.
[ "$(printf '%s\n' "$err" | tr '\r' '\n' | grep -E '^(bytes|Flash)' | sed -E 's/ +$//')" = "bytes:  128  128 of 300 bytes (42 %), about 1 s left
bytes:  256  256 of 300 bytes (85 %), about 1 s left
bytes:  256  256 of 300 bytes (85 %), about 1 s left
Flash code: 300 bytes sent  300 of 300 bytes (100 %), waiting for the checksum" ] || fail "300-byte progress: $err"
[ "$(ops "$work/t2" | grep -E '^write ' | tail -n 4 | cut -d' ' -f1-2)" = "write 4
write 128
write 128
write 44" ] || fail "300-byte pieces: $(ops "$work/t2" | grep '^write ' | cut -c1-30)"
ops "$work/t2" | grep -q '^write 4 2C 01 00 00$' || fail "300-byte size bytes"

# A checksum that comes back wrong: both are shown, exit 5.
run 5 --sim --sim-fault CFG_F:garbage=2 tft-flash "$work/abc.DF"
printf '%s\n' "$out" | grep -q '^Checksum on send =  297$' || fail "checksum on send missing: $out"
back=$(printf '%s\n' "$out" | sed -n 's/^Checksum back from Kelvox  =  //p')
printf '%s\n' "$err" | grep -q "^The checksums differ (297 sent, $back back from Kelvox): .*Program the file again\.$" ||
    fail "the difference not said: $err"

# Refused before the link is even opened: an empty file, one above 2,000,000 bytes, none at all.
: >"$work/empty.DF"
head -c 2000001 /dev/zero >"$work/big.DF"
for f in empty.DF big.DF missing.DF; do
    run 4 --sim --trace "$work/t3" tft-flash "$work/$f"
    ! ops "$work/t3" 2>/dev/null | grep -q '^write ' || fail "$f: something was sent"
done
printf '%s\n' "$err" | grep -q 'Cannot open' || fail "missing file message: $err"
run 1 tft-flash

# Ctrl-C stops the transfer between pieces: exit 3, the state of the display said, no checksums, and
# only part of the file on the wire.
head -c 25600 /dev/zero | tr '\0' 'z' >"$work/long.DF"
"$CLI" --sim --sim-state "$work/fstate" --trace "$work/t5" tft-flash "$work/long.DF" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q 'bytes:  1280 ' "$work/err" 2>/dev/null && break; sleep 0.05; done
kill -INT "$pid"
wait "$pid"
rc=$?
[ "$rc" -eq 3 ] || fail "interrupted flash exited $rc: $(cat "$work/err")"
grep -q '^Programming stopped after [0-9,]* of 25,600 bytes\.$' "$work/err" || fail "cancel text: $(cat "$work/err")"
grep -q 'incomplete image' "$work/err" || fail "display state not said: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "checksums printed after a cancel: $(cat "$work/out")"
pieces=$(ops "$work/t5" | grep -c '^write 128 ')
[ "$pieces" -ge 10 ] && [ "$pieces" -lt 200 ] || fail "pieces before the cancel: $pieces"

# --- lumo ---
run 0 --sim --sim-state "$work/state" lumo address
[ "$out" = "address 111 hex 6F" ] || fail "address: $out"
run 0 --sim --sim-state "$work/state" lumo address 107
[ "$out" = "address 107 hex 6B" ] || fail "address after setting: $out"
printf '%s\n' "$err" | grep -q 'Lumo I2C address send to Kelvox / Lumo' || fail "address message: $err"
# An address out of range is refused by name before anything is sent; one read above 111 (an erased
# EEPROM reads 255) is printed as read and flagged.
for bad in 112 200 -1; do
    run 1 --sim lumo address "$bad"
    printf '%s\n' "$err" | grep -q "The address $bad is out of range: a display board's I2C address is 0 to 111" ||
        fail "address $bad: $err"
done
printf '[SIM00001]\nlumoaddress=FF\n' >"$work/erased"
run 0 --sim --sim-state "$work/erased" lumo address
[ "$out" = "address 255 hex FF" ] || fail "erased address: $out"
printf '%s\n' "$err" | grep -q 'no display board has that address' || fail "erased address not flagged: $err"
run 0 --sim --sim-state "$work/state" --trace "$work/t4" lumo sigrow 15 65
ops "$work/t4" | grep -q '^write 3 0F 00 41$' || fail "byte 15 on the wire: $(ops "$work/t4" | grep '^write')"
printf '%s\n' "$out" | grep -qx "15  65 41 01000001 'A'" || fail "row after byte 15: $out"
printf '%s\n' "$out" | grep -qx " 0 107 6B 01101011 'k'" || fail "row byte 0 (the address): $out"
run 0 --sim --sim-state "$work/state" lumo sigrow
[ "$(printf '%s\n' "$out" | wc -l)" -eq 16 ] || fail "row lines: $out"
printf '%s\n' "$out" | grep -qx "15  65 41 01000001 'A'" || fail "byte 15 not kept: $out"
run 1 --sim lumo sigrow 0 1
printf '%s\n' "$err" | grep -qx "tarnix-cli: N is a byte number from 1 to 15 (byte 0 is the address: lumo address)" ||
    fail "byte 0 refused: $err"
run 1 --sim lumo sigrow 16 1
run 1 --sim lumo sigrow 3 256
printf '%s\n' "$err" | grep -qx "tarnix-cli: VALUE is a number from 0 to 255" || fail "value 256 refused: $err"
run 1 --sim lumo address x
printf '%s\n' "$err" | grep -qx "tarnix-cli: the address is a number from 0 to 111 (0x6F)" || fail "address x refused: $err"
# Decimal, or hexadecimal after 0x; a leading zero is not octal, and nothing else passes for a number.
run 0 --sim --sim-state "$work/state" --trace "$work/t5" lumo sigrow 14 010
ops "$work/t5" | grep -q '^write 3 0E 00 0A$' || fail "010 is not ten: $(ops "$work/t5" | grep '^write')"
run 0 --sim --sim-state "$work/state" --trace "$work/t5" lumo sigrow 0x0E 0x41
ops "$work/t5" | grep -q '^write 3 0E 00 41$' || fail "hexadecimal byte: $(ops "$work/t5" | grep '^write')"
for bad in 1e2 "6 5" 65x 6.5 ""; do
    run 1 --sim lumo sigrow 14 "$bad"
    run 1 --sim lumo address "$bad"
done
run 3 --sim --sim-fault CFG_M:noreply lumo sigrow
printf '%s\n' "$err" | grep -q 'Failed to read Lumo Xmega User Sig Row bytes from Kelvox' || fail "row failure: $err"

# --- debug ---
run 0 --sim debug vars
printf '%s\n' "$out" | grep -q '^Firmware S ' || fail "vars: $out"
printf '%s\n' "$out" | grep -qE '^StatusFlags W [0-9A-F]{4} [01]{4} [01]{4} [01]{4} [01]{4}$' || fail "binary form: $out"
run 0 --sim debug ports
[ "$(printf '%s\n' "$out" | wc -l)" -eq 11 ] || fail "ports: $out"
printf '%s\n' "$out" | grep -qx 'PORTA B 00 0000 0000' || fail "port A: $out"
run 3 --sim --sim-fault DBG_V:noreply debug vars
run 1 debug everything

[ "$failures" -eq 0 ] || exit 1
echo "ok"
