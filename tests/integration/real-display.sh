# Sourced by the tests that run the program on a real display (an X server, a Wayland compositor).
# Under the sanitizers (scripts/test-sanitizers sets ASAN_OPTIONS) they look for memory errors, not
# leaks: there the platform's libraries (the Wayland client library, plugins Qt unloads at the end) keep
# a little memory to the end, and a report of it names no code of ours, or none at all. The tour's own
# leaks are checked by the tour's test, offscreen.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
