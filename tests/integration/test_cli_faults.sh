#!/usr/bin/env bash
# tarnix-cli against a simulated controller that misbehaves: for a few transactions and fault switches,
# the exit code and the message the user reads, and the Vantor folder, the settings file and the
# program folder byte for byte as they were (no file touched, no temporary file left behind).
source "$(dirname "$0")/cli-lib.sh"

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
cp -r "${TARNIX_SRC:?TARNIX_SRC names the source tree}/share/demo" "$work/vantor"
head -c 1000 /dev/urandom >"$work/vantor/Display.DF"
run 0 settings set Vantor VantorFolder "$work/vantor"
[ -f "$XDG_CONFIG_HOME/ornwerks/Tarnix.ini" ] || fail "no settings file to watch"
cal=$TARNIX_SRC/share/Caldata/Bramble_default.fwd

# Everything the runs may see, kept aside to compare with after each run.
keep() {
    rm -rf "$work/before"
    mkdir "$work/before"
    cp -a "$work/vantor" "$work/config" "$work/before/"
    [ ! -d "$work/data" ] || cp -a "$work/data" "$work/before/"
}
unchanged() {
    local d
    for d in vantor config data; do
        if [ -e "$work/$d" ] || [ -e "$work/before/$d" ]; then
            diff -rq "$work/before/$d" "$work/$d" >"$work/diff" 2>&1 || fail "$1 changed files: $(cat "$work/diff")"
        fi
    done
}

# expected exit code | fault | verb and arguments | a line the user must read (stdout or stderr)
while IFS='|' read -r rc fault args line; do
    [ -n "$rc" ] || continue
    keep
    # shellcheck disable=SC2086  # the verb's words are split on purpose
    run "$rc" --sim --sim-fault "$fault" --vantor "$work/vantor" $args
    grep -qxF -- "$line" <<<"$out"$'\n'"$err" || fail "$fault $args: no line '$line' in: $out / $err"
    unchanged "$fault $args"
done <<EOF
3|S_I2C_I:noreply|eemem save|Kelvox internal EEPROM data save FAILED
3|S_STK_C:vanish|eemem save|Kelvox internal EEPROM data save FAILED
3|L_STK_8:vanish=20|eemem load|Kelvox internal EEPROM data load FAILED
3|DSP_S:garbage|dsp upload|DSP params reception failed
3|DSP_S:short|dsp upload|DSP params reception failed
5|DSP_C:noreply|dsp load --code|Checksum on code bytes as received by Kelvox  =  0
3|DSP_V:vanish|ad603 send|Failed to send AD603 calibration
5|SWR_C:short|swr send $cal|Checksum on bytes as received by Kelvox  =  0
5|CFG_F:delay|tft-flash $work/vantor/Display.DF|Checksum back from Kelvox  =  0
3|RTC_R:short|rtc show|error: Failed to read the clock's date and time
3|CFG_M:delay|lumo sigrow|Failed to read Lumo Xmega User Sig Row bytes from Kelvox
3|DIA_W:vanish|ports write 0102030405060708090A0B|warning: Failed to send port data request
3|CFG_Z:garbage|version|tarnix-cli: the controller did not report its firmware version
EOF

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "test_cli_faults: all checks passed"
