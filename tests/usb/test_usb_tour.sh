#!/usr/bin/env bash
# tarnix without --simulate on the USB test bed: the tour reaches the main window linked to the emulated
# Kelvox through the real driver, and the windows that talk to the controller get their answers over
# the bus (the loading window's parameter load among them).
set -euo pipefail
: "${TARNIX:?}" "${TARNIX_CLI:?}" "${TARNIX_SRC:?}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -r "$TARNIX_SRC/share/demo" "$tmp/vantor"
"$TARNIX_CLI" settings set Vantor VantorFolder "$tmp/vantor" >/dev/null
"$TARNIX_CLI" settings set RS232 Comport none >/dev/null

"$TARNIX_SRC/scripts/with-emulated-usb" --log "$tmp/bed.log" -- "$TARNIX" --tour "$tmp/tour" >"$tmp/out" 2>&1 ||
    { cat "$tmp/out"; fail "the tour did not end with 0"; }
[ -s "$tmp/tour/TfrmMain.png" ] || fail "no TfrmMain.png"
grep -qx "USB: KELVOX controller  s/n: KX000001" "$tmp/tour/TfrmMain.txt" ||
    { cat "$tmp/tour/TfrmMain.txt"; fail "the main window is not linked to the emulated Kelvox"; }
grep -qx "Kelvox v1.20 ready" "$tmp/tour/TfrmMain.txt" || fail "no version from the emulated Kelvox"
grep -qx "DSP params sent ok" "$tmp/tour/TfrmLoading.txt" || { cat "$tmp/tour/TfrmLoading.txt"; fail "the load"; }
grep -qx "RTC: DS3231 / DS3232" "$tmp/tour/TfrmRTC.txt" || fail "the clock window's hardware block"
# Every window's traffic went over the bus: a few of its commands, each with its reply.
for cmd in '$$$CFG_Z' '$$$DSP_A' '$$$DDS_S' '$$$DSP_P' '$$$CFG_R' '$$$DBG_V'; do
    grep -qF "dev1 bulk-out 9 $cmd" "$tmp/bed.log" || fail "no $cmd on the bus"
done
grep -q "dev1 interface 0 claimed on /dev/bus/usb/242/002" "$tmp/bed.log" || fail "the Kelvox was not claimed"
if grep -q "dev2 interface 0 claimed" "$tmp/bed.log"; then fail "the plain cable was opened"; fi
echo "the tour ran over the emulated USB chip"
