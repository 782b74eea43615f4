#!/usr/bin/env bash
# Crash-safe saves: tarnix-cli is killed with SIGKILL at random moments while it saves each kind of file
# (settings, parameter files, controller settings, calibration, summary RTF and PDF), a hundred times per
# kind. Each run starts from a known old file and saves different content; after the kill every file
# must be byte for byte the old one or the new one (never a mix, never cut short) and must still read.
# Seven runs in ten are killed at random moments spread over the save's own run time, measured first,
# so that they land before, during and after the write; the other three watch for the save's temporary
# and kill as soon as it appears, inside the write, which lasts a few milliseconds at most. Per kind it
# prints how many runs ended with the old file and how many with the new, and how many left a
# temporary behind (killed inside the write: at least one run in ten must, or the kind's writes were
# hardly tested); then it checks that the next complete save clears away such temporaries once they
# are old, and leaves young ones alone.
# TARNIX_KILL_SEED=N repeats a run's delays; TARNIX_KILL_RUNS=N and TARNIX_KILL_KINDS="a b" narrow it.
set -u
source "$(dirname "$0")/cli-lib.sh"
SRC=${TARNIX_SRC:?TARNIX_SRC names the source tree}
runs=${TARNIX_KILL_RUNS:-100}
kinds=${TARNIX_KILL_KINDS:-settings params eemem calibration summary pdf}
seed=${TARNIX_KILL_SEED:-$(($(date +%s) % 32768))}
echo "delays from seed $seed (TARNIX_KILL_SEED=$seed repeats them)"
shopt -s nullglob
# The PDF printout starts a Qt application, which wants a private runtime folder.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

# `read -t` on a pipe nobody writes waits for a fraction of a second without starting a process.
mkfifo "$work/idle"
exec 9<>"$work/idle"
now_us() { now=${EPOCHREALTIME/./}; }
# `pause_us US [PID]`: waits US microseconds, or less when process PID has ended before (nothing is
# left to kill then, so the rest of the wait is not worth spending); false when it has.
pause_us() {
    local end=$((${EPOCHREALTIME/./} + $1)) left step s st
    while left=$((end - ${EPOCHREALTIME/./})) && ((left > 0)); do
        step=$((left < 5000 ? left : 5000))
        printf -v s '%d.%06d' $((step / 1000000)) $((step % 1000000))
        read -r -t "$s" -u 9
        if [ -n "${2:-}" ]; then
            read -r _ _ st _ 2>/dev/null <"/proc/$2/stat" || return 1
            [ "$st" != Z ] || return 1
        fi
    done
}

fwd="$SRC/share/Caldata/Bramble_default.fwd"
ref="$SRC/share/Caldata/Bramble_default.ref"

# Each kind: setup_KIND makes the old state in $dir and sets `targets` (the files the save writes,
# relative to $dir) and `save` (the tarnix-cli arguments); reads_KIND FILE says whether the program still
# reads FILE.

setup_settings() {
    # Unknown sections are kept on every save, so a settings file shared with other versions can be
    # large; this one is, so that the write takes long enough for kills to land inside it.
    mkdir -p "$dir/config/ornwerks"
    {
        printf '[Files]\r\nfwdcalfile=%s\r\n[Kept]\r\n' "$fwd"
        for ((i = 0; i < 20000; i++)); do printf 'note%05d=kept as it is by every save of the settings\r\n' $i; done
    } >"$dir/config/ornwerks/Tarnix.ini"
    targets=(config/ornwerks/Tarnix.ini)
    save=(settings set Files fwdcalfile /somewhere/else.fwd)
}
reads_settings() {
    local v
    v=$(XDG_CONFIG_HOME="$dir/config" "$CLI" settings get Files fwdcalfile) &&
        { [ "$v" = "$fwd" ] || [ "$v" = /somewhere/else.fwd ]; }
}

setup_params() {
    # The files as edited by hand (plain commas between the fields, the extra parameters' .dat not yet
    # made again); every save writes the program's own layout and the .dat from the values.
    cp -r "$SRC/share/demo" "$dir/vantor"
    local f
    for f in "$dir/vantor/User2B2.KVQ" "$dir/vantor/Filters/xparams.kvq"; do
        awk 'NR > 2 { gsub(/ *,\t */, ",") } { print }' "$f" >"$f.new"
        mv "$f.new" "$f"
    done
    sed -i 's/^1C0808/1C0909/' "$dir/vantor/Filters/xparams.dat"
    targets=(vantor/User2B2.KVQ vantor/Filters/xparams.kvq vantor/Filters/xparams.dat)
    save=(--vantor "$dir/vantor" params save)
}
reads_params() {
    if head -1 "$1" | grep -q '^Parameter name'; then
        "$CLI" params check "$1" >/dev/null
    else
        [ "$(grep -cEx '[0-9A-F]{6}'$'\r' "$1")" -eq "$(wc -l <"$1")" ]
    fi
}

setup_eemem() {
    cp -r "$SRC/share/demo" "$dir/vantor"
    targets=(vantor/KelvoxEemem.ini)
    save=(--sim --sim-state "$dir/state" --vantor "$dir/vantor" eemem save)
}
reads_eemem() { [ "$("$CLI" eemem-ini show --ini "$1" | wc -l)" -gt 100 ]; }

setup_calibration() {
    cp "$fwd" "$dir/cal.fwd"
    targets=(cal.fwd)
    save=(swr save "$dir/cal.fwd" --from "$fwd" --comment "the new comment of the calibration file")
}
reads_calibration() { "$CLI" swr show "$1" >/dev/null; }

setup_summary() {
    "$CLI" summary --rtf "$dir/summary.rtf" --fwd "$fwd" --ref "$ref" --date 01/02/2003 || fail "summary"
    targets=(summary.rtf)
    save=(summary --rtf "$dir/summary.rtf" --fwd "$fwd" --ref "$ref" --date 31/12/2026)
}
# An RTF file whole: it opens with the header and its braces close exactly at its end.
reads_summary() {
    head -c 6 "$1" | grep -q '^{\\rtf1' &&
        [ "$(sed 's/\\[{}\\]//g' "$1" | tr -cd '{}' | awk '{ d = 0; for (i = 1; i <= length($0); i++) {
            d += substr($0, i, 1) == "{" ? 1 : -1; if (d == 0 && i < length($0)) { print "early"; exit } }
            print d }')" = 0 ]
}

setup_pdf() {
    "$CLI" summary --pdf "$dir/summary.pdf" --fwd "$fwd" --ref "$ref" --date 01/02/2003 || fail "summary --pdf"
    targets=(summary.pdf)
    save=(summary --pdf "$dir/summary.pdf" --fwd "$fwd" --ref "$ref" --date 31/12/2026)
}
reads_pdf() { pdfinfo "$1" >/dev/null 2>&1; }
# A printout carries the moment it was made, so no two are the same bytes: a new one is any whole PDF
# that is not the old one and shows the new date.
is_new_pdf() { reads_pdf "$1" && pdftotext "$1" - 2>/dev/null | grep -q 31/12/2026; }

# The temporaries beside the targets in $dir into $ntemps, counted by bash's own globbing, so that the
# count starts no process.
count_temps() {
    local p
    local -a found
    ntemps=0
    for p in "${temp_globs[@]}"; do
        found=($p)
        ntemps=$((ntemps + ${#found[@]}))
    done
}

# `watch_write PID HAD`: waits until those temporaries are more than HAD (the save has begun its write),
# then true; false when process PID ends first. It looks every few tenths of a millisecond.
watch_write() {
    local pid=$1 had=$2 st
    while count_temps && ((ntemps <= had)); do
        read -r _ _ st _ 2>/dev/null <"/proc/$pid/stat" || return 1
        [ "$st" != Z ] || return 1
        read -r -t 0.0002 -u 9 || true
    done
}

# Every file in $dir, relative to it (the Vantor folder's backups as their folder's name), sorted.
files() { (cd "$dir" && find . -type f | sed 's|^\./||; s|^vantor/Backups/|Backups/|' | sort); }

# The temporaries beside the files of $dir (writeFileAtomic's ".NAME.XXXXXX"), one path a line.
temporaries() { find "$dir" -type f -name '.*.??????' | sort; }

# Runs of a kind whose save mostly waits on the controller's pauses share the time in lanes side by side,
# each lane its own folder; the others run in one lane.
lanes_eemem=20

# One lane: `lane KIND N RUN...` makes its folder, runs the given runs one after the other (each restores
# the old files, starts a save and kills it after that run's delay), then checks what the kills left.
# Its counts go to $base/lane.N, its failures to $base/fail.N.
lane() {
    local kind=$1 n=$2 i t r pid rc
    shift 2
    fail() { echo "FAIL: $*" >>"$base/fail.$n"; }
    dir=$base/$n
    mkdir -p "$dir"
    export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
    "setup_$kind"
    restore() { for i in "${!targets[@]}"; do cp "$base/old.$i" "$dir/${targets[i]}"; done; }
    files >"$base/files.$n"
    # Where the save's temporaries appear: beside each target (each folder once).
    temp_globs=()
    local t g
    for t in "${targets[@]}"; do
        g="$(dirname "$dir/$t")/.*.??????"
        [[ " ${temp_globs[*]} " == *" $g "* ]] || temp_globs+=("$g")
    done
    local old=0 new=0 mixed=0 finished=0 inside=0 before after sawOld sawNew
    before=$(temporaries | wc -l)
    for r in "$@"; do
        restore
        count_temps
        local had=$ntemps
        "$CLI" "${save[@]}" >/dev/null 2>&1 &
        pid=$!
        if ((r % 10 < 3)); then
            watch_write $pid "$had" && kill -KILL $pid 2>/dev/null
        else
            pause_us "${delays[r]}" $pid && kill -KILL $pid 2>/dev/null
        fi
        wait $pid 2>/dev/null
        rc=$?
        if [ $rc -ne 137 ]; then
            finished=$((finished + 1))
            [ $rc -eq 0 ] || fail "$kind run $r: the save exited $rc without being killed"
        fi
        after=$(temporaries | wc -l)
        ((after > before)) && inside=$((inside + 1))
        before=$after
        sawOld=0 sawNew=0
        for i in "${!targets[@]}"; do
            t=$dir/${targets[i]}
            if cmp -s "$t" "$base/old.$i"; then
                sawOld=1
            elif cmp -s "$t" "$base/new.$i" || { [ "$kind" = pdf ] && is_new_pdf "$t"; }; then
                sawNew=1
            else
                fail "$kind run $r: ${targets[i]} is neither the old file nor the new ($(stat -c %s "$t" 2>&1) bytes)"
                cp "$t" "$base/damaged.$r.$i" 2>/dev/null
                continue
            fi
            "reads_$kind" "$t" || fail "$kind run $r: ${targets[i]} no longer reads"
        done
        if ((sawOld && sawNew)); then
            mixed=$((mixed + 1)) # several files, each whole, some saved and some not yet
        elif ((sawOld)); then
            old=$((old + 1))
        elif ((sawNew)); then
            new=$((new + 1))
        fi
    done

    # What the killed saves left: temporaries only; the next complete save removes those that are old,
    # while a young one (a save that may still be running elsewhere) stays.
    local left young stale
    left=$(temporaries)
    while read -r t; do [ -n "$t" ] && touch -d '2 hours ago' "$t"; done <<<"$left"
    young=$(dirname "$dir/${targets[0]}")/.$(basename "${targets[0]}").young1
    : >"$young"
    "$CLI" "${save[@]}" >/dev/null 2>&1 || fail "$kind: the save after the kills failed"
    [ -e "$young" ] || fail "$kind: a young temporary was removed"
    rm -f "$young"
    stale=$(temporaries)
    [ -z "$stale" ] || fail "$kind: temporaries stay after a complete save: $stale"
    # Nothing else stays that complete saves would not leave (dated backups of the controller settings
    # aside, which are pruned to the newest twenty).
    local extra
    extra=$(files | comm -23 - <(sort -u "$base/files.$n" "$base/files.ref") | grep -vE '^Backups/KelvoxEemem-[0-9-]+\.ini$')
    [ -z "$extra" ] || fail "$kind: stray files after the kills: $extra"
    [ "$(ls "$dir/vantor/Backups" 2>/dev/null | wc -l)" -le 20 ] || fail "$kind: more than twenty backups"
    echo "$old $new $mixed $inside $finished $(grep -c . <<<"$left")" >"$base/lane.$n"
}

kill_test() {
    local kind=$1 i t
    base=$work/$kind
    dir=$base/ref
    mkdir -p "$dir"
    export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
    "setup_$kind"
    # The old files aside; one complete save gives the new ones.
    for i in "${!targets[@]}"; do cp "$dir/${targets[i]}" "$base/old.$i"; done
    # The save's own run time, from the start of the process as the kills count it: the longer of this
    # save and one more. The kills are spread over it and a quarter more.
    local took=0 t0 pass
    for pass in 1 2; do
        for i in "${!targets[@]}"; do cp "$base/old.$i" "$dir/${targets[i]}"; done
        now_us
        t0=$now
        "$CLI" "${save[@]}" >"$work/out" 2>&1 || fail "$kind: the save failed: $(cat "$work/out")"
        now_us
        ((now - t0 > took)) && took=$((now - t0))
    done
    files >"$base/files.ref"
    for i in "${!targets[@]}"; do
        t=$dir/${targets[i]}
        cp "$t" "$base/new.$i"
        ! cmp -s "$t" "$base/old.$i" || fail "$kind: the save wrote ${targets[i]} as it was"
        "reads_$kind" "$base/old.$i" || fail "$kind: the old ${targets[i]} does not read"
        "reads_$kind" "$t" || fail "$kind: the new ${targets[i]} does not read"
    done

    local span=$((took * 5 / 4)) r
    delays=()
    for ((r = 0; r < runs; r++)); do delays[r]=$(((RANDOM * 32768 + RANDOM) % span)); done

    local lanes=lanes_$kind n
    lanes=${!lanes:-1}
    for ((n = 0; n < lanes; n++)); do
        lane "$kind" $n $(seq $n "$lanes" $((runs - 1))) &
    done
    wait
    local sums=(0 0 0 0 0 0) f c
    for ((n = 0; n < lanes; n++)); do
        if [ -s "$base/fail.$n" ]; then
            cat "$base/fail.$n" >&2
            failures=$((failures + $(wc -l <"$base/fail.$n")))
        fi
        [ -s "$base/lane.$n" ] || fail "$kind: lane $n did not finish"
        read -r -a c <"$base/lane.$n" 2>/dev/null || continue
        for f in 0 1 2 3 4 5; do sums[f]=$((sums[f] + c[f])); done
    done
    printf '%-12s %d runs, kills within %d ms: old %d, new %d' "$kind" "$runs" $((span / 1000)) "${sums[0]}" "${sums[1]}"
    ((${#targets[@]} > 1)) && printf ', some files old and some new %d' "${sums[2]}"
    printf '; killed inside the write %d, finished before the kill %d; temporaries left %d, none after the next save\n' \
        "${sums[3]}" "${sums[4]}" "${sums[5]}"
    # Runs killed inside the write are what this test is for: at least one in ten.
    ((sums[3] * 10 >= runs)) || fail "$kind: only ${sums[3]} of $runs runs were killed inside the write"
}

# The kinds that run in lanes mostly wait, so they go on beside the others; each kind's report is
# printed as it ends.
k=0
background=()
for kind in $kinds; do
    k=$((k + 1))
    lanes=lanes_$kind
    if [ "${!lanes:-1}" -gt 1 ]; then
        (
            RANDOM=$((seed + k))
            kill_test "$kind"
            [ "$failures" -eq 0 ]
        ) >"$work/$kind.log" 2>&1 &
        background+=("$kind:$!")
    fi
done
for kind in $kinds; do
    k=$((k + 1))
    lanes=lanes_$kind
    [ "${!lanes:-1}" -gt 1 ] && continue
    (
        RANDOM=$((seed + k))
        kill_test "$kind"
        [ "$failures" -eq 0 ]
    ) || failures=$((failures + 1))
done
for entry in "${background[@]}"; do
    wait "${entry#*:}" || failures=$((failures + 1))
    cat "$work/${entry%%:*}.log"
done
[ "$failures" -eq 0 ] || exit 1
echo "test_kill_saves: ok"
