# Shared by the tarnix-cli scripts: the binary, a scratch folder removed on exit, a failure count, and
# `run EXPECTED_RC ARGS...`, which runs the CLI and keeps stdout in $out and stderr in $err.
CLI="${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

run() {
    local want="$1"
    shift
    "$CLI" "$@" >"$work/out" 2>"$work/err"
    rc=$?
    out="$(cat "$work/out")"
    err="$(cat "$work/err")"
    [ "$rc" -eq "$want" ] || fail "'$*' exited $rc, expected $want (stdout: $out; stderr: $err)"
}
