#!/usr/bin/env bash
# The emulated chip as the hardware behaves, seen from outside the program: the kernel's serial driver
# makes the Kelvox a tty until the program takes the chip and again once it lets go; the FT245R's small
# buffers, replies that trickle in from the controller and full-speed frames change nothing in what the
# program sends and reads (its link traces equal those of the simulated driver but for times).
. "$(dirname "$0")/../integration/cli-lib.sh"
BED="${TARNIX_SRC:?}/scripts/with-emulated-usb"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
MIRROR="desc=KELVOX simulator,serial=SIM00001"
cp -r "$TARNIX_SRC/share/demo" "$work/vantor"

# --- The kernel's serial driver ---
# Before the program runs, the Kelvox is ttyUSB0 of the serial driver (its port bound to ftdi_sio, the
# USB device above it the Kelvox); while the program holds the chip there is no tty; after it closed
# the link the tty is back.
"$BED" --device "desc=KELVOX controller" --log "$work/bed.log" -- sh -c "
    ls /dev/ttyUSB*
    basename \"\$(readlink /sys/class/tty/ttyUSB0/device/driver)\"
    for a in product serial; do echo \"\$(cat /sys/class/tty/ttyUSB0/device/../../\$a)\"; done
    '$CLI' --vantor '$work/vantor' dsp record --seconds 2 -o '$work/rec.csv' >'$work/rec.out' 2>&1 &
    for i in \$(seq 200); do grep -q 'interface 0 claimed' '$work/bed.log' && break; sleep 0.02; done
    echo while:
    ls /dev/ttyUSB* 2>/dev/null || echo none
    basename \"\$(readlink /sys/bus/usb/devices/242-1:1.0/driver)\"
    wait \$!
    echo rc=\$?
    ls /dev/ttyUSB*" >"$work/out" 2>&1
want='/dev/ttyUSB0
ftdi_sio
KELVOX controller
KX000001
while:
none
usbfs
rc=0
/dev/ttyUSB0'
[ "$(cat "$work/out")" = "$want" ] || fail "the Kelvox's tty: $(cat "$work/out" "$work/rec.out")"

# --- Small buffers, trickling replies, frames ---
untimed() { cut -d' ' -f2- "$1"; }
min() { echo $(($1 < $2 ? $1 : $2)); }
# The DSP window's telemetry: the meters move with time, the window waits out the rest of its period
# after each poll, and a recording of 2 s holds as many polls as fit; so the meter bytes, those waits and
# the number of polls differ from run to run, and every other line is the same. The traces are compared
# as far as the shorter one goes, without the link's close that ends each: where the other run fitted
# one poll more, its next poll stands there.
telemetry() {
    untimed "$1" | sed -E 's/^(read 30 -> 30) .*/\1 .../; /^pause 50$/! s/^pause [0-9]+$/pause (rest of the period)/; /^close$/d'
}
same() {
    local how="$1" a="$2" b="$3" what="$4"
    [ -s "$a" ] && [ -s "$b" ] || { fail "$what: a trace is missing"; return; }
    local lines=1000000
    [ "$how" = telemetry ] && lines=$(min "$("$how" "$a" | wc -l)" "$("$how" "$b" | wc -l)")
    if ! diff <("$how" "$a" | head -n "$lines") <("$how" "$b" | head -n "$lines") >"$work/diff"; then
        fail "$what: the traces differ"
        head -20 "$work/diff" >&2
    fi
}

# The simulated driver's traces, once.
run 0 --sim --vantor "$work/vantor" --trace "$work/sim-load.trace" dsp load --code --params
run 0 --sim --sim-state "$work/sim.state" --trace "$work/sim-save.trace" eemem save --ini "$work/sim.ini"
run 0 --sim --sim-state "$work/sim.state" --trace "$work/sim-verify.trace" eemem load --verify --ini "$work/sim.ini"
cp -r "$work/vantor" "$work/vantor-sim"
run 0 --sim --vantor "$work/vantor-sim" --trace "$work/sim-upload.trace" dsp upload
run 0 --sim --vantor "$work/vantor" --trace "$work/sim-telemetry.trace" dsp record --seconds 2 -o "$work/sim.csv"

# The same through the bed: the FT245R's buffers (256 bytes towards the PC, 128 towards the
# controller), a controller writing 8000 bytes a second (the 600-byte parameter upload fills the chip's
# buffer and waits; replies come a few bytes a packet), without and with 1 ms frames.
for frames in "" --frames; do
    name="rate=8000${frames:+ $frames}"
    rm -rf "$work/v" && cp -r "$TARNIX_SRC/share/demo" "$work/v" && rm -f "$work/usb.state"
    "$BED" --device "$MIRROR,rate=8000" $frames --vantor "$work/v" --state "$work/usb.state" \
        --log "$work/bed.log" -- sh -c "
        '$CLI' --vantor '$work/v' --trace '$work/usb-load.trace' dsp load --code --params &&
        '$CLI' --trace '$work/usb-save.trace' eemem save --ini '$work/usb.ini' &&
        '$CLI' --trace '$work/usb-verify.trace' eemem load --verify --ini '$work/usb.ini' &&
        '$CLI' --vantor '$work/v' --trace '$work/usb-upload.trace' dsp upload &&
        '$CLI' --vantor '$work/v' --trace '$work/usb-telemetry.trace' dsp record --seconds 2 -o '$work/usb.csv'" \
        >"$work/out" 2>&1 || fail "$name: $(cat "$work/out")"
    same untimed "$work/sim-load.trace" "$work/usb-load.trace" "$name: dsp load"
    same untimed "$work/sim-save.trace" "$work/usb-save.trace" "$name: eemem save"
    same untimed "$work/sim-verify.trace" "$work/usb-verify.trace" "$name: eemem load --verify"
    same untimed "$work/sim-upload.trace" "$work/usb-upload.trace" "$name: dsp upload"
    same telemetry "$work/sim-telemetry.trace" "$work/usb-telemetry.trace" "$name: the DSP window's telemetry"
    [ "$(untimed "$work/usb-telemetry.trace" | tail -n1)" = close ] || fail "$name: the recording left the link open"
    polls=$(grep -c "write 9 24 24 24 44 53 50 5F 54 00" "$work/usb-telemetry.trace")
    [ "$polls" -ge 5 ] || fail "$name: only $polls telemetry polls in 2 s"
    # The upload's 600 bytes did not fit the chip: the controller was held off until the program read.
    sed -n '/bulk-out 9 \$\$\$DSP_S/,/released/p' "$work/bed.log" | grep -q "the controller waits" ||
        fail "$name: the upload's controller was never held off"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "the chip behaves as the hardware does, and the program's traffic is unchanged"
