#!/usr/bin/env bash
# The DSP loaders on a code image of about 30 000 bytes: the USB load of code and parameter sets into
# the simulated controller on the real clock, its wall time next to the sum of the pauses the loader
# prescribes (target: at most 3 % above); the same load through the real driver, libftdi, libusb and
# usbdevfs to an emulated FTDI chip carrying the same simulated controller (scripts/with-emulated-usb;
# target: at most 1 % over the simulated driver's wall time), the two taken in turns, three of each,
# medians compared; and the direct loader's time for the same image to the simulated DSP on a
# pseudo-terminal, next to the line time at 9600 baud of the bytes it sent plus its pauses (what a real
# serial line takes, since the loader drains the line before every pause).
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

# One load; its "timing:" line on standard error, the rest in $tmp/load.out. Through the emulated chip
# when the first argument is "usb".
load() {
    local how="$1"
    if [ "$how" = usb ]; then
        TARNIX_BUILD="$build" scripts/with-emulated-usb --device "desc=KELVOX simulator,serial=SIM00001" -- \
            "$cli" --vantor "$tmp/vantor" dsp load --code --params --timing >"$tmp/load.out" 2>"$tmp/load.err"
    else
        "$cli" --sim --vantor "$tmp/vantor" dsp load --code --params --timing >"$tmp/load.out" 2>"$tmp/load.err"
    fi || { cat "$tmp/load.out" "$tmp/load.err"; return 1; }
    grep "^timing:" "$tmp/load.err"
}
wallOf() { sed -n 's/^timing: wall \([0-9.]*\) ms.*/\1/p'; }
aboveOf() { sed -n 's/.*, \([-0-9.]*\) % above/\1/p'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

usb_ok=1
if ! TARNIX_BUILD="$build" scripts/with-emulated-usb --device "desc=KELVOX simulator,serial=SIM00001" -- true \
    2>"$tmp/bed.err"; then
    usb_ok=0
fi
: >"$tmp/sim.timing"
: >"$tmp/usb.timing"
for round in 1 2 3; do
    load sim >>"$tmp/sim.timing"
    [ "$round" -eq 1 ] && cp "$tmp/load.out" "$tmp/sim.out"
    if [ "$usb_ok" -eq 1 ]; then
        load usb >>"$tmp/usb.timing"
        [ "$round" -eq 1 ] && cp "$tmp/load.out" "$tmp/usb.out"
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

echo "The same load through LibFtdiDriver, libftdi, libusb and usbdevfs to an emulated FTDI chip carrying"
echo "the simulated controller (median of 3, taken in turns with the simulated ones):"
if [ "$usb_ok" -eq 1 ]; then
    usbWall=$(wallOf <"$tmp/usb.timing" | median)
    grep -F "wall $usbWall ms" "$tmp/usb.timing" | head -n 1 | sed 's/^/  /'
    grep "Checksum on code" "$tmp/usb.out" | sed 's/^/  /'
    awk -v u="$usbWall" -v s="$simWall" 'BEGIN {
        over = (u / s - 1) * 100
        printf "  the real driver over the simulated one: %+.2f %% of its wall time (%.1f ms)\n", over, u - s
        printf "  target: at most 1 %% over the simulated driver: %s\n", over <= 1.0 ? "within" : "ABOVE"
    }'
    echo "  (every write crosses to the test bed's own process and back once; on a busy machine that"
    echo "  crossing, after each pause, is most of the difference)"
else
    echo "  skipped: the USB test bed cannot run here ($(head -n 1 "$tmp/bed.err"))"
fi

echo "Direct load of the same image and the green SSB parameters to the simulated DSP (pseudo-terminal):"
"$cli" --vantor "$tmp/vantor" dsp direct --sim-dsp --timing >"$tmp/direct.out" 2>"$tmp/direct.err" ||
    { cat "$tmp/direct.out" "$tmp/direct.err"; exit 1; }
sed 's/^/  /' "$tmp/direct.err"
sed 's/^/  /' "$tmp/direct.out"
echo "  (a pseudo-terminal has no line rate, so there the wall time stays near the pauses alone; on a"
echo "  real line at 9600 baud it comes out at or just above the line time plus the pauses)"
