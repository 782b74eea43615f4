#!/usr/bin/env bash
# The display flash transfer into the simulated controller on the real clock: its wall time next to
# the sum of the pauses the transfer prescribes (1 ms, 10 ms, 40 ms after each 128-byte piece and
# 600 ms before the checksum; target: at most 2 % above), and the two checksums.
# Usage: bench/tft_flash.sh [build dir] [file size in bytes]   (defaults: build, 128000, about 41 s;
# a full 2000000-byte image takes a little over ten minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
size=${2:-128000}
cli="$build/src/app/tarnix-cli"
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"

head -c "$size" /dev/urandom >"$tmp/bench.DF"
pieces=$(((size + 127) / 128))
echo "Display flash of $size bytes ($pieces pieces) into the simulated controller:"
"$cli" --sim tft-flash "$tmp/bench.DF" --timing >"$tmp/out" 2>"$tmp/err" || { cat "$tmp/out" "$tmp/err"; exit 1; }
tr '\r' '\n' <"$tmp/err" | grep -E "^(timing|Flash code)" | sed 's/^/  /'
sed 's/^/  /' "$tmp/out"
above=$(sed -n 's/.*, \([-0-9.]*\) % above/\1/p' "$tmp/err")
verdict=$(awk -v a="$above" 'BEGIN { print (a <= 2.0 ? "within" : "ABOVE") }')
echo "  target: at most 2 % above the pauses: $verdict"
echo "  (the wall time includes the read of the controller's checksum)"
[ "$verdict" = within ]
