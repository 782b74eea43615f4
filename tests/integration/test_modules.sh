#!/usr/bin/env bash
# The modules loaded on first use, as the program runs from the build tree (or from an unpacked
# package: TARNIX_MODULE_DIR then names its module folder, from which the last case removes a module):
# the program links none of the modules' libraries and maps none of them at start; each module's
# window opens and brings its module and libraries in; with a module missing its window says so, and
# the rest of the program goes on, the other modules included (the help without the web module).
set -euo pipefail
: "${TARNIX:?}"
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1
unset TARNIX_MODULES
fail() { echo "FAIL: $*" >&2; exit 1; }

if ldd "$TARNIX" | grep -E 'libQt6(WebEngine|Sql|Help)'; then
    fail "tarnix links a module's library"
fi

# start NAME ARGS...: tarnix on one simulated controller with a profile of its own; sets pid.
start() {
    local name=$1
    shift
    mkdir -p "$tmp/$name/run" "$tmp/$name/config/ornwerks" && chmod 700 "$tmp/$name/run"
    printf '[RS232]\nComport=none\n' >"$tmp/$name/config/ornwerks/Tarnix.ini"
    XDG_RUNTIME_DIR=$tmp/$name/run XDG_CONFIG_HOME=$tmp/$name/config XDG_DATA_HOME=$tmp/$name/data \
        TARNIX_BENCH_READY=1 "$TARNIX" --simulate "$@" >"$tmp/$name/out" 2>&1 &
    pid=$!
    pids+=("$pid")
}
# waitFor FILE PATTERN: up to 60 s for the pattern in the file (a process's maps, an output).
waitFor() {
    for _ in $(seq 600); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
stop() {
    kill "$1" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
}

# Started alone: none of the modules nor their libraries.
start plain
waitFor "$tmp/plain/out" '^ready-epoch-ns' || { cat "$tmp/plain/out"; fail "the program never got ready"; }
if grep -E 'tarnix_(web|help|database)\.so|libQt6(WebEngine|Sql|Help)' "/proc/$pid/maps"; then
    fail "mapped at start"
fi
stop "$pid"

# Each module's window, opened by name once the controller answers.
check() { # NAME WINDOW PATTERN...: the window opens and the patterns all show in the maps
    local name=$1 window=$2
    shift 2
    start "$name" --open "$window"
    for p in "$@"; do
        waitFor "/proc/$pid/maps" "$p" || { cat "$tmp/$name/out"; fail "$window: $p never mapped"; }
    done
    ! grep -q 'cannot open' "$tmp/$name/out" || { cat "$tmp/$name/out"; fail "$window did not open"; }
    stop "$pid"
}
check web TfrmWeb 'tarnix_web\.so' 'libQt6WebEngineCore'
check help TfrmHelp 'tarnix_help\.so' 'libQt6Help'
check database TfrmDatabase 'tarnix_database\.so' 'libQt6Sql'

# The web module missing: its window says so, the program goes on, and the database module loads.
if [ -n "${TARNIX_MODULE_DIR:-}" ]; then
    rm "$TARNIX_MODULE_DIR/tarnix_web.so"
else
    export TARNIX_MODULES=$tmp/modules
    mkdir -p "$TARNIX_MODULES"
    cp "${TARNIX_BUILD:?}/modules/tarnix_database.so" "${TARNIX_BUILD:?}/modules/tarnix_help.so" "$TARNIX_MODULES/"
fi
start missing --open TfrmWeb --open TfrmDatabase
waitFor "$tmp/missing/out" "cannot open: the program's web module is not installed" ||
    { cat "$tmp/missing/out"; fail "no word of the missing module"; }
waitFor "/proc/$pid/maps" 'tarnix_database\.so' || { cat "$tmp/missing/out"; fail "the other module did not load"; }
grep -q '^ready-epoch-ns' "$tmp/missing/out" || fail "the controller was not shown ready"
kill -0 "$pid" || fail "the program ended"
stop "$pid"
# The help needs no web engine: it opens without the web module, and maps none of the engine.
start nowebhelp --open TfrmHelp
waitFor "/proc/$pid/maps" 'tarnix_help\.so' || { cat "$tmp/nowebhelp/out"; fail "the help did not load"; }
waitFor "/proc/$pid/maps" 'libQt6Help' || { cat "$tmp/nowebhelp/out"; fail "the help's library never mapped"; }
! grep -q 'cannot open\|cannot be shown' "$tmp/nowebhelp/out" || { cat "$tmp/nowebhelp/out"; fail "the help did not open"; }
! grep -q 'libQt6WebEngine\|tarnix_web\.so' "/proc/$pid/maps" || fail "the help brought the web engine in"
stop "$pid"
# A module cut short (an interrupted copy): its window says so, and the program goes on.
if [ -z "${TARNIX_MODULE_DIR:-}" ]; then
    whole=${TARNIX_BUILD:?}/modules/tarnix_database.so
    head -c $(($(stat -c %s "$whole") / 30)) "$whole" >"$TARNIX_MODULES/tarnix_database.so"
    start damaged --open TfrmDatabase
    waitFor "$tmp/damaged/out" "cannot open: the program's database module does not load: the file is cut short" ||
        { cat "$tmp/damaged/out"; fail "no word of the damaged module"; }
    grep -q '^ready-epoch-ns' "$tmp/damaged/out" || fail "the controller was not shown ready"
    kill -0 "$pid" || fail "the program ended"
    stop "$pid"
fi
echo "modules: ok"
