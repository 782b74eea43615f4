#!/usr/bin/env bash
# Unattended runs of tarnix: fault switches for the simulated controllers, windows opened and buttons
# clicked by name once the controller answers, the heartbeat file, and SIGTERM closing the program
# cleanly.
set -euo pipefail
: "${TARNIX:?}"
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Malformed or misplaced fault switches are refused before anything starts.
for args in "--demo --sim-fault *:rate=101" "--demo --sim-fault DSP_X:noreply" "--sim-fault *:rate=1" \
    "--demo --sim-fault"; do
    set -f
    # shellcheck disable=SC2086
    if "$TARNIX" $args >"$tmp/out" 2>&1; then fail "accepted: $args"; fi
    set +f
    grep -q "sim-fault" "$tmp/out" || { cat "$tmp/out"; fail "no reason given for: $args"; }
done

"$TARNIX" --demo --sim-fault '*:rate=2,seed=5' --trace "$tmp/trace" \
    --open TfrmDSP --open TfrmDDS --open TfrmDebug --open TfrmNoSuch \
    --click RzCheckBox_AutoVars --click RzBitBtn_NoSuch \
    --heartbeat "$tmp/beat" >"$tmp/out" 2>"$tmp/err" &
pid=$!
sleep 12
kill -0 "$pid" || { cat "$tmp/err"; fail "the program ended early"; }
read -r word beats _ messages _ faults <"$tmp/beat" || fail "no heartbeat file"
[ "$word" = beat ] && [ "$beats" -ge 5 ] || fail "heartbeat: $(cat "$tmp/beat")"
[[ $messages =~ ^[0-9]+$ ]] || fail "heartbeat without a message count: $(cat "$tmp/beat")"
[[ $faults =~ ^[0-9]+$ ]] || fail "heartbeat without a count of injected faults: $(cat "$tmp/beat")"
grep -q -- "--open: no window TfrmNoSuch" "$tmp/err" || fail "unknown window not reported"
grep -q -- "--click: no button RzBitBtn_NoSuch" "$tmp/err" || fail "unknown button not reported"
# The opened windows poll: the DSP status, the DDS status and the variable list go over the link.
# The trace shows written bytes in hexadecimal.
for c in DSP_A DDS_S DBG_V; do
    hex=$(printf '$$$%s' "$c" | od -An -tx1 | tr a-f A-F | xargs)
    grep -q "write .* $hex 00" "$tmp/trace" || fail "no $c in the link trace"
done

kill -TERM "$pid"
for ((i = 0; i < 30; ++i)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
done
if kill -0 "$pid" 2>/dev/null; then fail "SIGTERM did not close the program"; fi
wait "$pid" || { cat "$tmp/err"; fail "closed with status $?"; }
echo "ok"
