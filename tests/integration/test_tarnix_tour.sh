#!/usr/bin/env bash
# The demo's tour writes a picture and the texts of every window; the main window shows the
# simulated controller and its version. A second instance is refused while the first runs.
set -euo pipefail
: "${TARNIX:?}"
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1
fail() { echo "FAIL: $*" >&2; exit 1; }

"$TARNIX" --demo --tour "$tmp/tour" > "$tmp/out" 2>&1 || { cat "$tmp/out"; fail "the tour did not end with 0"; }
[ -s "$tmp/tour/TfrmMain.png" ] || fail "no TfrmMain.png"
grep -qx "USB: KELVOX simulator  s/n: SIM00001" "$tmp/tour/TfrmMain.txt" || { cat "$tmp/tour/TfrmMain.txt"; fail "no link text"; }
grep -qE "^Kelvox v.+ ready$" "$tmp/tour/TfrmMain.txt" || fail "no version text"
grep -qx "No COM port" "$tmp/tour/TfrmMain.txt" || fail "no COM pane text"
for w in TfrmComSel TfrmSelectVantorDir TSetupForm TAboutBox; do
    [ -s "$tmp/tour/$w.png" ] && [ -s "$tmp/tour/$w.txt" ] || fail "no tour shot of $w"
done
grep -qx "Version: 1.2.0.3" "$tmp/tour/TAboutBox.txt" || fail "About box version"
for w in TfrmLoadCodeParams TfrmLoadCode TfrmLoadParams TfrmDownloadParams TfrmDirectDSP TfrmCalCurve TfrmLoading; do
    [ -s "$tmp/tour/$w.png" ] && [ -s "$tmp/tour/$w.txt" ] || fail "no tour shot of $w"
done
grep -qx "DSP params sent ok" "$tmp/tour/TfrmLoading.txt" || { cat "$tmp/tour/TfrmLoading.txt"; fail "loading window result"; }
[ -s "$tmp/tour/TfrmDDSclock.png" ] && grep -qx "10,751,000" "$tmp/tour/TfrmDDSclock.txt" || fail "DDS clock window"
for w in TfrmPortDiagnostic TfrmI2C TfrmRTC; do
    [ -s "$tmp/tour/$w.png" ] && [ -s "$tmp/tour/$w.txt" ] || fail "no tour shot of $w"
done
grep -qx "RTC: DS3231 / DS3232" "$tmp/tour/TfrmRTC.txt" || { cat "$tmp/tour/TfrmRTC.txt"; fail "clock kind on the tour"; }
[ -s "$tmp/tour/TfrmTFTflash.png" ] && grep -qx "\*.DF files only" "$tmp/tour/TfrmTFTflash.txt" || fail "TFT flash window"
[ -s "$tmp/tour/TfrmLumo_I2Caddress.png" ] && grep -qx "6F" "$tmp/tour/TfrmLumo_I2Caddress.txt" || fail "Lumo address window"
[ -s "$tmp/tour/TfrmUsrow.png" ] && grep -qx "Lumo I2C address" "$tmp/tour/TfrmUsrow.txt" || fail "signature row window"
[ -s "$tmp/tour/TfrmDebug.png" ] && grep -qx "PORTA" "$tmp/tour/TfrmDebug.txt" || fail "variable window"
# The DSP window's workbench: the history after three changes and an undo, the differences from the
# files, the meters over time; the DDS window's chart; two parameter files compared.
grep -qx "undo" "$tmp/tour/TDspHistoryPanel.txt" || { cat "$tmp/tour/TDspHistoryPanel.txt"; fail "history panel"; }
grep -qx "NR strength" "$tmp/tour/TDspDifferencesPanel.txt" || fail "differences list"
grep -qx "Vantor DSP meters over time" "$tmp/tour/TfrmDspChart.txt" || fail "DSP meters chart"
grep -qx "DDS meters over time" "$tmp/tour/TfrmDdsChart.txt" || fail "DDS meters chart"
grep -qx "4 differences." "$tmp/tour/TfrmParamCompare.txt" || fail "compare window"
for w in TDspHistoryPanel TDspDifferencesPanel TfrmDspChart TfrmDdsChart TfrmParamCompare; do
    [ -s "$tmp/tour/$w.png" ] || fail "no tour shot of $w"
done
# The web window and the help viewer, through the web and help modules of the build tree.
for w in TfrmWeb TfrmHelp; do
    [ -s "$tmp/tour/$w.png" ] || { cat "$tmp/out"; fail "no tour shot of $w"; }
done
! grep -q 'cannot open' "$tmp/out" || { cat "$tmp/out"; fail "a module's window did not open"; }
# The project database browser (the database module) on the demo's own server (started only when mariadbd is installed).
[ -s "$tmp/tour/TfrmDBpassword.png" ] && grep -qx "Enter password:" "$tmp/tour/TfrmDBpassword.txt" || fail "password dialog"
if command -v mariadbd >/dev/null || [ -x /usr/sbin/mariadbd ]; then
    grep -qx "Paths and {braces}" "$tmp/tour/TfrmDatabase.txt" || fail "project browser"
    grep -qx "TARNIX - Database record printing: \[ Untitled \]" "$tmp/tour/TfrmDBRtf.txt" || fail "project printout"
fi

# Single instance: both runs share one runtime folder.
export XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$TARNIX" --simulate > "$tmp/first" 2>&1 &
first=$!
for _ in $(seq 50); do [ -e "$XDG_RUNTIME_DIR/tarnix.lock" ] && break; sleep 0.1; done
set +e
timeout 20 "$TARNIX" --simulate > "$tmp/second" 2>&1
rc=$?
set -e
kill "$first"
[ "$rc" -eq 1 ] || { cat "$tmp/second"; fail "second instance exit code $rc"; }
grep -q "Another instance of TARNIX is already running" "$tmp/second" || fail "no warning"
echo "tour and single instance: ok"
