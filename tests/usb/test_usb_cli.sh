#!/usr/bin/env bash
# tarnix-cli without --sim, over libftdi, libusb and usbdevfs, against emulated chips on the USB test bed:
# the verbs work, their link traces equal those of the simulated driver (times aside), and every fault at
# the USB level ends with the status text or exit code a user is promised.
. "$(dirname "$0")/../integration/cli-lib.sh"
BED="${TARNIX_SRC:?}/scripts/with-emulated-usb"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# The simulated controller's own identity, so that the device search reads the same in both traces.
MIRROR="desc=KELVOX simulator,serial=SIM00001"

# bed EXPECTED_RC [BED OPTION]... -- CLI ARGS...: like run, under the bed; its log in $work/bed.log.
bed() {
    local want="$1" opts=()
    shift
    while [ "$1" != "--" ]; do opts+=("$1"); shift; done
    shift
    "$BED" "${opts[@]}" --log "$work/bed.log" -- "$CLI" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    out="$(cat "$work/out")"
    err="$(cat "$work/err")"
    [ "$rc" -eq "$want" ] || fail "bed ${opts[*]}: '$*' exited $rc, expected $want (stdout: $out; stderr: $err)"
}

# The trace without its times.
untimed() { cut -d' ' -f2- "$1"; }

same_trace() {
    [ -s "$1" ] && [ -s "$2" ] || { fail "$3: a trace is missing"; return; }
    if ! diff <(untimed "$1") <(untimed "$2") >"$work/diff"; then
        fail "$3: the traces differ"
        head -20 "$work/diff" >&2
    fi
}

claims() { grep -o "dev[0-9]* interface 0 claimed on .*" "$work/bed.log" || true; }

# --- The verbs over the real stack ---
bed 0 -- devices
[ "$out" = "$(printf '0\tKELVOX controller\tKX000001')" ] || fail "devices listed: $out"
echo "$err" | grep -q "1	FT232R USB UART	A10K2XQ9" || fail "devices did not name the other chip: $err"

# A fresh profile's serial port to the DSP: the cable's tty, never the Kelvox's own chip (the kernel's
# serial driver makes it a tty too); with the Kelvox alone, none. After a link was open and closed, the
# Kelvox is its driver's again.
XDG_CONFIG_HOME="$work/fresh1" bed 0 -- settings get RS232 Comport
[ "$out" = "/dev/ttyUSB1" ] || fail "a fresh profile's DSP port beside a cable: $out"
XDG_CONFIG_HOME="$work/fresh2" "$BED" --device "desc=KELVOX controller" -- sh -c \
    "'$CLI' version >/dev/null && ls /sys/class/tty && '$CLI' settings get RS232 Comport" >"$work/out" 2>&1
[ "$(cat "$work/out")" = "$(printf 'ttyUSB0\nnone')" ] ||
    fail "a fresh profile's DSP port with the Kelvox alone: $(cat "$work/out")"

bed 0 -- version
[ "$out" = "$(printf 'USB: KELVOX controller  s/n: KX000001\nKelvox v1.20 ready')" ] || fail "version: $out"
[ "$(claims)" = "dev1 interface 0 claimed on /dev/bus/usb/242/002" ] || fail "version claimed: $(claims)"

run 0 --sim --trace "$work/sim.trace" version
bed 0 --device "$MIRROR" -- --trace "$work/usb.trace" version
same_trace "$work/sim.trace" "$work/usb.trace" version

cp -r "$TARNIX_SRC/share/demo" "$work/vantor"
run 0 --sim --vantor "$work/vantor" --trace "$work/sim.trace" dsp load --code --params
bed 0 --device "$MIRROR" -- --vantor "$work/vantor" --trace "$work/usb.trace" dsp load --code --params
echo "$out" | grep -q "DSP params sent ok" || fail "dsp load: $out"
sums=$(echo "$out" | sed -n 's/^Checksum on code bytes as .* =  *//p' | sort -u | wc -l)
[ "$sums" -eq 1 ] && echo "$out" | grep -q "as received by Kelvox" || fail "dsp load checksums: $out"
same_trace "$work/sim.trace" "$work/usb.trace" "dsp load --code --params"

# eemem save, then load --verify of the saved file: the controller keeps its EEPROM between the two.
run 0 --sim --sim-state "$work/sim.state" --trace "$work/sim-save.trace" eemem save --ini "$work/sim.ini"
run 0 --sim --sim-state "$work/sim.state" --trace "$work/sim-load.trace" eemem load --verify --ini "$work/sim.ini"
"$BED" --device "$MIRROR" --state "$work/usb.state" -- sh -c \
    "'$CLI' --trace '$work/usb-save.trace' eemem save --ini '$work/usb.ini' &&
     '$CLI' --trace '$work/usb-load.trace' eemem load --verify --ini '$work/usb.ini'" >"$work/out" 2>"$work/err" ||
    fail "eemem save and load: $(cat "$work/out" "$work/err")"
grep -q "verify: all 13 blocks read back as sent" "$work/out" || fail "eemem load --verify: $(cat "$work/out")"
cmp -s "$work/sim.ini" "$work/usb.ini" || fail "the saved INI files differ"
same_trace "$work/sim-save.trace" "$work/usb-save.trace" "eemem save"
same_trace "$work/sim-load.trace" "$work/usb-load.trace" "eemem load --verify"

# A program that has umockdev's library only (not the bed's own): every reap goes to the bed. (Built with
# the sanitizers, such a program cannot start when its report goes to a file: see BedPreload.cpp.)
umockdev_only=$(ls /usr/lib/*/libumockdev-preload.so.0 | head -n 1)
to_stderr() { echo "$1" | sed 's/log_path=[^:]*:\{0,1\}//'; }
"$BED" --device "$MIRROR" -- env LD_PRELOAD="$umockdev_only" ASAN_OPTIONS="$(to_stderr "${ASAN_OPTIONS:-}")" \
    UBSAN_OPTIONS="$(to_stderr "${UBSAN_OPTIONS:-}")" \
    "$CLI" --trace "$work/bare.trace" version \
    >"$work/out" 2>&1 || fail "umockdev's library alone: $(cat "$work/out")"
run 0 --sim --trace "$work/sim.trace" version
same_trace "$work/sim.trace" "$work/bare.trace" "version with umockdev's library alone"

# --- Faults at the USB level ---
# The node may not be opened: the udev rule is named.
bed 2 --device "desc=KELVOX controller,deny" -- version
[ "$out" = "USB: Kelvox not detected - no permission to use the FTDI device: install the udev rule 99-kelvox.rules and plug the Kelvox in again" ] ||
    fail "no permission: $out"

# Another program holds the chip.
bed 2 --device "desc=KELVOX controller,busy" -- version
[ "$out" = "USB: Kelvox in use by another program" ] || fail "in use: $out"

# While one program holds the Kelvox (an EEPROM load, a second between blocks), a second one is told so.
"$BED" --log "$work/bed.log" -- sh -c "
    '$CLI' eemem load --ini '$work/usb.ini' >/dev/null 2>&1 &
    for i in \$(seq 100); do grep -q 'interface 0 claimed' '$work/bed.log' && break; sleep 0.05; done
    '$CLI' version; echo rc=\$?; kill \$!; wait" >"$work/out" 2>&1
grep -qx "USB: Kelvox in use by another program" "$work/out" && grep -qx "rc=2" "$work/out" ||
    fail "a second program: $(cat "$work/out")"

# A Kelvox with an empty serial number behind a plain cable: the Kelvox is opened, by its place on the
# bus, never the first FTDI chip an empty serial number would give.
for serial in "serial=" noserial; do
    bed 0 --device "desc=FT232R USB UART,serial=A1,plain" --device "desc=KELVOX controller,$serial" -- version
    echo "$out" | grep -q "Kelvox v1.20 ready" || fail "$serial: $out"
    [ "$(claims)" = "dev2 interface 0 claimed on /dev/bus/usb/242/003" ] || fail "$serial claimed: $(claims)"
    ! grep -q "dev1 serial driver detached" "$work/bed.log" || fail "$serial: the cable lost its serial driver"
done

# Two Kelvox chips: without --serial the user is told to choose; the one chosen is the one opened.
two=(--device "desc=KELVOX A,serial=K1" --device "desc=Kelvox B,serial=K2")
bed 2 "${two[@]}" -- version
[ "$err" = "$(printf 'tarnix-cli: several controllers found; choose one with --serial S:\n  KELVOX A  s/n: K1\n  Kelvox B  s/n: K2')" ] ||
    fail "two Kelvox: $err"
bed 0 "${two[@]}" -- --serial K2 version
[ "$(claims)" = "dev2 interface 0 claimed on /dev/bus/usb/242/003" ] || fail "--serial K2 claimed: $(claims)"

# Unplugged during a load: the transfer fails (exit 3) and says so.
bed 3 --device "desc=KELVOX controller,unplug=DSP_C@700" -- --vantor "$work/vantor" dsp load --code --params
echo "$out" | grep -q "DSP code transmission by USB failed" || fail "unplugged load: $out"
grep -q "dev1 unplugged" "$work/bed.log" || fail "the bed did not unplug"

# A stalled endpoint fails one transaction; the next one goes through.
"$BED" --device "desc=KELVOX controller,stall=in@CFG_Z" -- sh -c \
    "'$CLI' version; echo rc=\$?; '$CLI' version; echo rc=\$?" >"$work/out" 2>&1
grep -c "^rc=3$" "$work/out" | grep -q "^1$" && grep -q "Kelvox v1.20 ready" "$work/out" ||
    fail "stalled endpoint: $(cat "$work/out")"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all USB command-line checks passed"
