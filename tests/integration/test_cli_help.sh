#!/usr/bin/env bash
# The help's search from the command line: the backup task first for "EEPROM", every word needed,
# exit 6 when no page holds the words, a usage error without words.
set -euo pipefail
: "${TARNIX_CLI:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$TARNIX_CLI" help-search EEPROM)
[ "$(head -n1 <<<"$out")" = "task-backup.html	Backing up and restoring the controller's EEPROM" ] ||
    fail "EEPROM: $out"
grep -q '^loaders.html	' <<<"$out" || fail "EEPROM should find the loaders' page too: $out"
out=$("$TARNIX_CLI" help-search rigctl port)
grep -q '^task-cat-server.html	' <<<"$out" || fail "rigctl port: $out"
! grep -q '^task-backup.html' <<<"$out" || fail "a page without every word: $out"
rc=0
"$TARNIX_CLI" help-search qwertyuiop >/dev/null || rc=$?
[ "$rc" = 6 ] || fail "no page: exit $rc"
rc=0
"$TARNIX_CLI" help-search 2>/dev/null || rc=$?
[ "$rc" = 1 ] || fail "no words: exit $rc"
echo "help-search: ok"
