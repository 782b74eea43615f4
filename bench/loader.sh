#!/usr/bin/env bash
# The DSP loaders on a code image of about 30 000 bytes:
# - the USB load of code and parameter sets into the simulated controller on the real clock, its wall
#   time next to the sum of the pauses the loader prescribes (target: at most 3 % above);
# - the same load through the real driver (LibFtdiDriver, libftdi, libusb, usbdevfs) to the emulated
#   FT245R of the USB test bed (scripts/with-emulated-usb) carrying the same simulated controller: the
#   USB transfers the driver made against the fewest the protocol needs (one per write, purge and reset,
#   at least one per read), and the time spent inside LibFtdiDriver per transfer;
# - the same load through the bed with full-speed frame timing (every transfer ends at the end of a 1 ms
#   frame, as on a real board's bus), its wall time against the prescribed pauses (target: within 3 %);
#   the simulated and the framed loads are taken in turns, three of each, medians compared;
# - the direct loader's time for the same image to the simulated DSP on a pseudo-terminal, next to the
#   line time at 9600 baud of the bytes it sent plus its pauses (what a real serial line takes, since the
#   loader drains the line before every pause).
# Usage: bench/loader.sh [build dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli="$build/src/app/tarnix-cli"
[ -x "$cli" ] || { echo "build first: scripts/build" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"

# A Vantor folder with the demo's filters and parameter files and a generated code file: a start
# section of 8000 program words, a program section of 1500 words and a data section of 300 words.
cp -r share/demo "$tmp/vantor"
awk 'BEGIN {
    srand(7)
    printf "Benchmark DSP code\r\n"
    section("@PA", "0000", 8000, 6)
    section("@PA", "2000", 1500, 6)
    section("@DA", "0000", 300, 4)
    printf "\033\r\n"
}
function section(type, addr, n, digits,   i) {
    printf "%s\r\n%s\r\n", type, addr
    for (i = 0; i < n; i++)
        printf (digits == 6 ? "%06X\r\n" : "%04X\r\n"), int(rand() * (digits == 6 ? 16777216 : 65536))
    printf "#\r\n"
}' >"$tmp/vantor/BENCH.kvq"
printf '[DSP file]\r\nfile=BENCH.kvq\r\n[Params]\r\nfile=User2B2.KVQ\r\n' >"$tmp/vantor/kvq.ini"

"$cli" --vantor "$tmp/vantor" dsp image -o "$tmp/image.bin" | grep "^DSP code:"

# One load; its "timing:" line on standard error, the rest in $tmp/load.out. "usb": through the bed;
# "frames": through the bed with frame timing (the driver's counts then in $tmp/driver.txt, the trace
# in $tmp/load.trace).
KELVOX="desc=KELVOX simulator,serial=SIM00001"
load() {
    local how="$1"
    rm -f "$tmp/driver.txt"
    case "$how" in
    sim) "$cli" --sim --vantor "$tmp/vantor" dsp load --code --params --timing ;;
    usb | frames)
        TARNIX_BUILD="$build" TARNIX_DRIVER_STATS="$tmp/driver.txt" scripts/with-emulated-usb --device "$KELVOX" \
            $([ "$how" = frames ] && echo --frames) -- \
            "$cli" --vantor "$tmp/vantor" --trace "$tmp/load.trace" dsp load --code --params --timing ;;
    esac >"$tmp/load.out" 2>"$tmp/load.err" || { cat "$tmp/load.out" "$tmp/load.err"; return 1; }
    grep "^timing:" "$tmp/load.err"
}
wallOf() { sed -n 's/^timing: wall \([0-9.]*\) ms.*/\1/p'; }
aboveOf() { sed -n 's/.*, \([-0-9.]*\) % above/\1/p'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

usb_ok=1
if ! TARNIX_BUILD="$build" scripts/with-emulated-usb --device "$KELVOX" -- true 2>"$tmp/bed.err"; then
    usb_ok=0
fi
: >"$tmp/sim.timing"
: >"$tmp/frames.timing"
for round in 1 2 3; do
    load sim >>"$tmp/sim.timing"
    [ "$round" -eq 1 ] && cp "$tmp/load.out" "$tmp/sim.out"
    if [ "$usb_ok" -eq 1 ]; then
        load frames >>"$tmp/frames.timing"
        [ "$round" -eq 1 ] && cp "$tmp/load.out" "$tmp/frames.out"
    fi
done

echo "USB load of code and parameter sets into the simulated controller (median of 3):"
simWall=$(wallOf <"$tmp/sim.timing" | median)
simAbove=$(aboveOf <"$tmp/sim.timing" | median)
grep -F "wall $simWall ms" "$tmp/sim.timing" | head -n 1 | sed 's/^/  /'
grep "Checksum on code" "$tmp/sim.out" | sed 's/^/  /'
verdict=$(awk -v a="$simAbove" 'BEGIN { print (a <= 3.0 ? "within" : "ABOVE") }')
echo "  target: at most 3 % above the pauses: $verdict"
echo "  (the wall time includes the 20 ms read time-out of the controller's checksum reply)"

if [ "$usb_ok" -eq 1 ]; then
    echo "The same load through LibFtdiDriver, libftdi, libusb and usbdevfs to the test bed's emulated FT245R:"
    load usb >/dev/null
    grep "Checksum on code" "$tmp/load.out" | sed 's/^/  /'
    # The fewest transfers the load's driver calls need: one per write, purge and reset, one at least
    # per read and queue query.
    minimum=$(awk '$2 == "write" || $2 == "purge" || $2 == "reset" || $2 == "read" || $2 == "queue" { n++ }
                   END { print n + 0 }' "$tmp/load.trace")
    awk -v min="$minimum" '/^driver:/ {
        n = $2; inside = $(NF - 6); per = $(NF - 3)
        printf "  USB transfers: %d for the load, the protocol needs at least %d (%+.1f %%)\n", n, min, (n / min - 1) * 100
        printf "  %s\n", substr($0, index($0, "(") )
        printf "  time inside LibFtdiDriver: %.1f ms, %.0f us a transfer (with the bed'"'"'s own turn-around)\n", inside, per
    }' "$tmp/driver.txt"
    echo "The same load through the bed with full-speed timing (1 ms frames; median of 3, in turns with the"
    echo "simulated ones):"
    framesWall=$(wallOf <"$tmp/frames.timing" | median)
    framesAbove=$(aboveOf <"$tmp/frames.timing" | median)
    grep -F "wall $framesWall ms" "$tmp/frames.timing" | head -n 1 | sed 's/^/  /'
    grep "Checksum on code" "$tmp/frames.out" | sed 's/^/  /'
    verdict=$(awk -v a="$framesAbove" 'BEGIN { print (a <= 3.0 && a >= -3.0 ? "within" : "OUTSIDE") }')
    echo "  target: within 3 % of the pauses, as a real board's bus would have it: $verdict"
    # A busy machine wakes every pause late, the simulated driver's as much as this one's: the part of
    # the excess that is the bus and the driver's own.
    awk -v f="$framesAbove" -v s="$simAbove" 'BEGIN {
        printf "  (the simulated driver, on this machine at this time: %.2f %% above; the bus, the driver and the\n", s
        printf "  bed add %+.2f %% of the pauses to that)\n", f - s
    }' 
else
    echo "The load through the USB test bed: skipped, the bed cannot run here ($(head -n 1 "$tmp/bed.err"))"
fi

echo "Direct load of the same image and the green SSB parameters to the simulated DSP (pseudo-terminal):"
"$cli" --vantor "$tmp/vantor" dsp direct --sim-dsp --timing >"$tmp/direct.out" 2>"$tmp/direct.err" ||
    { cat "$tmp/direct.out" "$tmp/direct.err"; exit 1; }
sed 's/^/  /' "$tmp/direct.err"
sed 's/^/  /' "$tmp/direct.out"
echo "  (a pseudo-terminal has no line rate, so there the wall time stays near the pauses alone; on a"
echo "  real line at 9600 baud it comes out at or just above the line time plus the pauses)"
