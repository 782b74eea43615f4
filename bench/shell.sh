#!/usr/bin/env bash
# Start-up time, idle CPU, peak memory and shared libraries of the main window against one simulated
# controller, in one run on each display the program meets: offscreen, and an X display (Xvfb, the xcb
# platform, as a desktop runs it; skipped without Xvfb). Prints for each the median start-up of five
# runs (start to the first status poll answered with the controller's version, and the part of each
# beyond the start-up timer) with the median time of each start-up phase, the CPU used over 30 s of
# idle polling, the peak resident memory, the shared libraries mapped after start-up and whether an
# OpenGL driver is among them (none may be until a window needs one), and again with a heavy window
# (the web window, the web engine's, with OpenGL where the display has it) opened: its memory, its
# libraries and the time until its page is drawn.
# Usage: bench/shell.sh [build dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tarnix="$build/src/app/tarnix"
[ -x "$tarnix" ] || { echo "build first: scripts/build" >&2; exit 1; }
export TARNIX_AUTO_ANSWER=1
tmp=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '[RS232]\nComport=none\n' > "$tmp/seed.ini"
mkdir -p "$XDG_CONFIG_HOME/ornwerks" && cp "$tmp/seed.ini" "$XDG_CONFIG_HOME/ornwerks/Tarnix.ini"

# The program starts the first status poll 200 ms after its main window is made (a pause it must keep);
# what lies beyond it is process start, Qt, window creation, the settings and parameter reads and the
# poll itself. The version query inside that poll pauses 50 ms before its read, as the protocol wants.
timer_ms=200
# Shared objects mapped by a process (the program's own modules included).
libs() { awk '$6 ~ /\.so/ { print $6 }' "/proc/$1/maps" | sort -u | wc -l; }
# The OpenGL drivers a process has mapped: the vendor libraries, the DRI drivers and the compiler
# they bring, Qt's GL integration. (libGL/libEGL/libOpenGL/libGLX/libGLdispatch themselves are only
# the dispatchers Qt's GUI library is linked with, mapped offscreen too.)
gl_drivers() {
    awk '$6 ~ /\.so/ { print $6 }' "/proc/$1/maps" | sort -u |
        grep -E '_dri\.so|lib(GLX|EGL)_[a-z]+\.so|libLLVM|libgallium|libglapi|glintegrations/' | sed 's|.*/||' |
        tr '\n' ' ' || true
}

# Whether a web engine page process runs below the process: the engine's zygotes are its children,
# and each page process is forked from one of them.
renderer_below() {
    local zygote
    for zygote in $(pgrep -P "$1"); do
        pgrep -P "$zygote" >/dev/null && return 0
    done
    return 1
}

measure() {
    echo "== $1"
    answered=() ready=()
    : > "$tmp/phases"
    for i in 1 2 3 4 5; do
        t0=$(date +%s%N)
        out=$(TARNIX_BENCH_READY=exit "$tarnix" --simulate 2>/dev/null)
        ta=$(printf '%s\n' "$out" | awk '/^answered-epoch-ns/ {print $2}')
        tr=$(printf '%s\n' "$out" | awk '/^ready-epoch-ns/ {print $2}')
        [ -n "$ta" ] && [ -n "$tr" ] || { echo "run $i: the controller was never reported ready" >&2; exit 1; }
        answered+=($(( (ta - t0) / 1000000 )))
        ready+=($(( (tr - t0) / 1000000 )))
        # "phase NAME EPOCH_NS": the start-up's marks, as ms from the process start.
        printf '%s\n' "$out" | awk -v t0="$t0" '/^phase / {printf "%s %.1f\n", $2, ($3 - t0) / 1e6}' >> "$tmp/phases"
    done
    ma=$(median "${answered[@]}")
    mr=$(median "${ready[@]}")
    echo "startup to first status poll answered: median ${ma} ms (runs: ${answered[*]} ms)"
    echo "  beyond the ${timer_ms} ms start-up timer: $(( ma - timer_ms )) ms (target 60 ms or less)"
    echo "startup to the controller's version shown: median ${mr} ms (runs: ${ready[*]} ms)"
    echo "  beyond the ${timer_ms} ms start-up timer: $(( mr - timer_ms )) ms, of which 50 ms is the version query's pause"
    echo "start-up phases (median ms from the process start):"
    awk '{ if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } v[$1] = v[$1] " " $2 }
         END { for (i = 1; i <= n; ++i) print order[i], v[order[i]] }' "$tmp/phases" |
        while read -r name values; do
            printf '  %-24s %s\n' "$name" "$(printf '%s\n' $values | sort -n | sed -n 3p)"
        done

    "$tarnix" --simulate >/dev/null 2>&1 &
    pid=$!
    sleep 2
    libs_start=$(libs "$pid")
    gl_start=$(gl_drivers "$pid")
    read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    sleep 30
    read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    hz=$(getconf CLK_TCK)
    cpu=$(awk -v d=$(( (u1 + s1) - (u0 + s0) )) -v hz="$hz" 'BEGIN { printf "%.2f", 100 * d / hz / 30 }')
    echo "idle CPU over 30 s: ${cpu} % of one core (target below 1 %)"
    echo "peak resident memory: $(( hwm / 1024 )) MB (target 40 MB or less until a heavy window opens)"
    echo "OpenGL drivers mapped after start-up: ${gl_start:-none} (target none)"

    # The same program once the web window has opened (its module and the web engine loaded).
    t0=$(date +%s%N)
    "$tarnix" --simulate --open TfrmWeb >"$tmp/web.out" 2>&1 &
    pid=$!
    for _ in $(seq 300); do
        grep -q 'libQt6WebEngineCore' "/proc/$pid/maps" 2>/dev/null && break
        sleep 0.1
    done
    t_engine=$(date +%s%N)
    # The page under way: the engine's page process started (there is one only once a page loads).
    for _ in $(seq 300); do
        renderer_below "$pid" && break
        sleep 0.1
    done
    t_page=$(date +%s%N)
    sleep 3
    libs_web=$(libs "$pid")
    gl_web=$(gl_drivers "$pid")
    hwm_web=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "shared libraries mapped: ${libs_start} after start-up, ${libs_web} with the web window open"
    echo "peak resident memory with the web window open: $(( hwm_web / 1024 )) MB (the program; the engine's own processes besides)"
    echo "opening the web window: the web engine loaded $(( (t_engine - t0) / 1000000 )) ms after the start, its page process $(( (t_page - t0) / 1000000 )) ms"
    echo "OpenGL drivers mapped with the web window open: ${gl_web:-none}"
}

median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }

QT_QPA_PLATFORM=offscreen measure "offscreen"
if command -v Xvfb >/dev/null; then
    # A display of its own (the number Xvfb chose), the size of a small laptop's screen.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
    [ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(head -n1 "$tmp/display")" QT_QPA_PLATFORM=xcb measure "X display (Xvfb, xcb)"
else
    echo "== X display: skipped (no Xvfb)"
fi
