#!/usr/bin/env bash
# The program as a screen reader meets it: the demo's tour runs on a real X server (Xvfb, the xcb
# platform) with its accessibility bridge on, on a private D-Bus session with the accessibility bus,
# and a reader of the tree walks every window as it is shown. No control that takes the focus may be
# unnamed, and every meter has a value.
set -euo pipefail
: "${TARNIX:?}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/missing-server.sh"
. "$here/real-display.sh"
command -v Xvfb >/dev/null || missing_server "Xvfb"
command -v dbus-run-session >/dev/null || missing_server "dbus-run-session"
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || missing_server "the AT-SPI bus launcher (at-spi2-core)"
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || missing_server "pyatspi (python3-pyatspi)"

# Windows whose own accessibility work is still under way elsewhere: what the walk finds in them is
# listed as known and pending, not failed. Empty this list when that work is in.
known_pending_windows=()

tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cat > "$tmp/session.sh" <<SESSION
set -uo pipefail
display=:\$((90 + RANDOM % 100))
Xvfb "\$display" -screen 0 1600x1200x24 -nolisten tcp > "$tmp/xvfb.log" 2>&1 &
xvfb=\$!
for _ in \$(seq 50); do [ -e "/tmp/.X11-unix/X\${display#:}" ] && break; sleep 0.1; done
export DISPLAY="\$display"
"$launcher" --launch-immediately > "$tmp/bus.log" 2>&1 &
bus=\$!
sleep 1
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 TARNIX_AUTO_ANSWER=1 TARNIX_TOUR_HOLD_MS=1500
( "$TARNIX" --demo --tour "$tmp/tour" > "$tmp/tarnix.log" 2>&1; echo \$? > "$tmp/tarnix.rc"; touch "$tmp/done" ) &
tour=\$!
/usr/bin/python3 "$here/atspi_walk.py" tarnix "$tmp/done" > "$tmp/findings" 2> "$tmp/walker.log" &
walker=\$!
wait \$tour
# The reader notices the end within its round; then the session's servers go.
for _ in \$(seq 100); do kill -0 \$walker 2>/dev/null || break; sleep 0.1; done
kill \$walker \$bus \$xvfb 2>/dev/null
wait \$walker 2>/dev/null
exit 0
SESSION
dbus-run-session -- bash "$tmp/session.sh" || { cat "$tmp/tarnix.log" "$tmp/findings" 2>/dev/null; fail "the session did not run"; }

[ "$(cat "$tmp/tarnix.rc" 2>/dev/null)" = 0 ] || { cat "$tmp/tarnix.log"; fail "the tour did not end with 0"; }
walked=$(grep -c '^window ' "$tmp/findings" || true)
[ "${walked:-0}" -ge 20 ] || { cat "$tmp/findings"; fail "the reader saw only ${walked:-0} windows"; }

failed=0
while IFS= read -r line; do
    case "$line" in "finding "*) line=${line#finding } ;; *) continue ;; esac
    pending=0
    for w in "${known_pending_windows[@]}"; do
        [[ "$line" == "$w: "* ]] && pending=1
    done
    if [ "$pending" = 1 ]; then
        echo "known, pending: $line"
    else
        echo "FOUND: $line"
        failed=1
    fi
done < "$tmp/findings"
[ "$failed" = 0 ] || fail "unnamed controls or meters without a value (above)"
echo "walked $walked windows"
