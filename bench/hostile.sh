#!/usr/bin/env bash
# Hostile input from outside against its budget (README, "Budgets for input from outside"). One section
# per kind of input; every section prints one line per hostile input:
#     name: time, peak memory, budget, PASS/FAIL
# and the script fails when any line fails.
# Usage: bench/hostile.sh [build dir]   (default build)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0

section() {
    echo "== $1"
    shift
    "$@" || status=1
}

# --- CAT server: hostile clients against tarnix-cli --sim cat-server -----------------------------------
[ -x "$build/src/app/tarnix-cli" ] || { echo "build first: scripts/build tarnix-cli" >&2; exit 1; }
section "CAT server" python3 bench/hostile-cat "$build/src/app/tarnix-cli"

exit $status
