#!/usr/bin/env bash
# The program on the displays builders run it on, as they run it:
# - an X display (Xvfb, the xcb platform) of 1280 x 800 with a 12 pt desktop font and no working OpenGL
#   driver: the tour opens every window (the web window drawn in software, saying so), and every
#   window fits the screen;
# - a Wayland compositor (weston, headless, drawing with pixman): the tour opens every window on the
#   native Wayland platform, and the main window's stored place is not overwritten by the made-up one
#   Wayland gives (its size is still stored).
# The pictures stay in TARNIX_TOUR_KEEP (a folder) when it is set, to be looked at.
set -euo pipefail
: "${TARNIX:?}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/missing-server.sh"
. "$here/real-display.sh"
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
export TARNIX_AUTO_ANSWER=1
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v Xvfb >/dev/null || missing_server "Xvfb"
command -v weston >/dev/null || missing_server "weston (the Wayland compositor)"
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
    missing_server "qt6-wayland (Qt's Wayland platform)"

# A profile of its own for each run (runtime folder, settings, data).
profile() {
    mkdir -p "$tmp/$1/run" "$tmp/$1/config/ornwerks" && chmod 700 "$tmp/$1/run"
    export XDG_RUNTIME_DIR=$tmp/$1/run XDG_CONFIG_HOME=$tmp/$1/config XDG_DATA_HOME=$tmp/$1/data
}
# "NAME WIDTH HEIGHT" of every picture in the folder (the PNG header's size).
sizes() {
    python3 - "$1" <<'EOF'
import glob, os, struct, sys
for f in sorted(glob.glob(os.path.join(sys.argv[1], "*.png"))):
    with open(f, "rb") as png:
        w, h = struct.unpack(">II", png.read(24)[16:24])
    print(os.path.basename(f)[:-4], w, h)
EOF
}
# The tour's pictures: every window of the offscreen tour's list is there, each a real picture.
check_tour() {
    local dir=$1 w
    for w in TfrmMain TSetupForm TAboutBox TfrmLoading TfrmDDSclock TfrmHardware TfrmI2C TfrmCal TfrmDDS \
        TfrmDebug TfrmRtf TfrmUpdate TfrmWeb TfrmHelp TfrmDSP; do
        [ -s "$dir/$w.png" ] || fail "$2: no tour picture of $w"
    done
    sizes "$dir" | awk -v where="$2" '$2 < 50 || $3 < 30 { print "FAIL: " where ": " $1 " is " $2 "x" $3; bad = 1 }
        END { exit bad }' || exit 1
}
keep() {
    if [ -n "${TARNIX_TOUR_KEEP:-}" ]; then
        mkdir -p "$TARNIX_TOUR_KEEP/$2" && cp "$1"/*.png "$TARNIX_TOUR_KEEP/$2/"
    fi
}

# --- X display, 1280 x 800, 12 pt font, OpenGL unavailable ---
profile x
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; fail "Xvfb did not start"; }
# A desktop's font setting as Qt reads it from a KDE profile (no platform theme plugin needed).
printf '[General]\nfont=DejaVu Sans,12,-1,5,50,0,0,0,0,0\nmenuFont=DejaVu Sans,12,-1,5,50,0,0,0,0,0\n' \
    >"$XDG_CONFIG_HOME/kdeglobals"
# No OpenGL: Mesa's drivers not found (Mesa 22, Debian 12, then has none; newer Mesa falls back to its
# own software driver) and Qt's OpenGL on xcb switched off, so that no release has a context to give.
DISPLAY=":$(head -n1 "$tmp/display")" QT_QPA_PLATFORM=xcb XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 \
    LIBGL_DRIVERS_PATH=/nonexistent MESA_LOADER_DRIVER_OVERRIDE=nonexistent QT_XCB_GL_INTEGRATION=none \
    timeout 500 "$TARNIX" --demo --tour "$tmp/x/tour" >"$tmp/x/out" 2>&1 ||
    { tail -40 "$tmp/x/out"; fail "X display: the tour did not end with 0 (exit $?)"; }
keep "$tmp/x/tour" x11-12pt
check_tour "$tmp/x/tour" "X display"
grep -q "OpenGL does not work on this display .*: web pages are drawn in software" "$tmp/x/out" ||
    { cat "$tmp/x/out"; fail "X display: no word that the web window draws in software"; }
! grep -q ' cannot open: ' "$tmp/x/out" || { cat "$tmp/x/out"; fail "X display: a window did not open"; }
# The page is there in the picture: text below the web window's bar, not a blank view.
share=$(python3 "$here/png_dark_share.py" "$tmp/x/tour/TfrmWeb.png" 100)
awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "X display: the web window's page is blank (dark share $share)"
# Every window within the screen. (The DSP window and its panels keep their own sizes for now.)
sizes "$tmp/x/tour" | awk '$1 !~ /^(TfrmDSP|TfrmDSP_serial|TDspHistoryPanel|TDspDifferencesPanel|TfrmDspChart)$/ &&
    ($2 > 1280 || $3 > 800) { print "FAIL: X display: " $1 " is " $2 "x" $3 ", larger than the 1280x800 screen"; bad = 1 }
    END { exit bad }' || exit 1

# --- Wayland: weston without a screen, drawing with pixman ---
profile wayland
weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --socket=tarnix-test \
    --idle-time=0 >"$tmp/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/tarnix-test" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/tarnix-test" ] || { cat "$tmp/weston.log"; fail "weston did not start"; }
export WAYLAND_DISPLAY=tarnix-test QT_QPA_PLATFORM=wayland
timeout 500 "$TARNIX" --demo --tour "$tmp/wayland/tour" >"$tmp/wayland/out" 2>&1 ||
    { tail -40 "$tmp/wayland/out"; fail "Wayland: the tour did not end with 0 (exit $?)"; }
keep "$tmp/wayland/tour" wayland
check_tour "$tmp/wayland/tour" "Wayland"
! grep -q ' cannot open: ' "$tmp/wayland/out" || { cat "$tmp/wayland/out"; fail "Wayland: a window did not open"; }
share=$(python3 "$here/png_dark_share.py" "$tmp/wayland/tour/TfrmWeb.png" 100)
awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "Wayland: the web window's page is blank (dark share $share)"

# The stored place survives a session on Wayland; the size is stored.
printf '[RS232]\nComport=none\n[coordinates]\nmainformtop=120\nmainformleft=100\nmainformwidth=900\nmainformheight=600\n' \
    >"$XDG_CONFIG_HOME/ornwerks/Tarnix.ini"
TARNIX_BENCH_READY=1 "$TARNIX" --simulate >"$tmp/wayland/main.out" 2>&1 &
pid=$!
pids+=("$pid")
for _ in $(seq 300); do grep -q '^ready-epoch-ns' "$tmp/wayland/main.out" && break; sleep 0.1; done
grep -q '^ready-epoch-ns' "$tmp/wayland/main.out" || { cat "$tmp/wayland/main.out"; fail "Wayland: never ready"; }
grep -q 'wayland' "/proc/$pid/maps" || fail "Wayland: the program does not run on Qt's Wayland platform"
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
ini=$XDG_CONFIG_HOME/ornwerks/Tarnix.ini
grep -qix 'mainformleft=100' "$ini" && grep -qix 'mainformtop=120' "$ini" ||
    { cat "$ini"; fail "Wayland: the main window's stored place was overwritten"; }
grep -qix 'mainformwidth=[0-9]*' "$ini" && grep -qix 'mainformheight=[0-9]*' "$ini" ||
    { cat "$ini"; fail "Wayland: no size stored"; }
echo "tour on an X display at 12 pt without OpenGL, and on Wayland: ok"
