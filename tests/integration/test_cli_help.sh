#!/usr/bin/env bash
# The help's search from the command line: the backup task first for "EEPROM", every word needed,
# exit 6 when no page holds the words, a usage error without words. The task pages' pictures are in
# the compiled help, each with its alt text and no wider than the help page.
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

: "${TARNIX_BUILD:?}" "${TARNIX_SRC:?}"
help="$TARNIX_BUILD/help"
width=$(sed -n 's/.*HelpPictureWidth = \([0-9]*\);.*/\1/p' "$TARNIX_SRC/src/core/update/HelpTopics.h")
[ -n "$width" ] || fail "no HelpPictureWidth"
pages=0
for page in "$help"/task-*.html; do
    pages=$((pages + 1))
    name=$(basename "$page" .html)
    grep -q "src=\"images/$name-[0-9]*\.png\"" "$page" || fail "$name: no picture of a step"
    while read -r img; do
        grep -qE "<img src=\"$img\" alt=\"[^\"]+\"" "$page" || fail "$name: $img without alt text"
        [ -s "$help/$img" ] || fail "$name: $img is not in the compiled help"
        # a PNG's width: the big-endian 32 bits at byte 16
        w=$(od -An -tu1 -j16 -N4 "$help/$img" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
        [ "$w" -ge 1 ] && [ "$w" -le "$width" ] || fail "$name: $img is $w pixels wide, the page $width"
    done < <(grep -o 'src="images/[^"]*"' "$page" | sed 's/^src="//; s/"$//')
done
[ "$pages" -ge 6 ] || fail "only $pages task pages in $help"
echo "help-search and the task pages' pictures: ok"
