#!/usr/bin/env bash
# tarnix-cli summary: the calibration summary's RTF exactly as the builder writes it (tab unit, date and
# colour mode from the options), missing files giving a zero summary, usage errors, and the PDF whose
# text holds the title and the 32 table rows. The table of the default calibration files keeps its
# columns (every row one line, its seven numbers under their headings) in our PDF and in LibreOffice's
# PDF of the same RTF, for several tab units.
set -u
source "$(dirname "$0")/cli-lib.sh"
SRC=${TARNIX_SRC:?TARNIX_SRC names the source tree}
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
fwd="$SRC/share/Caldata/Bramble_default.fwd"
ref="$SRC/share/Caldata/Bramble_default.ref"

# The RTF: CR LF lines, the options' tab unit, date and monochrome codes.
run 0 summary --rtf "$work/s.rtf" --fwd "$fwd" --ref "$ref" --tab-unit 50 --date 23/12/2004 --colour 0
[ "$(head -c 5 "$work/s.rtf")" = '{\rtf' ] || fail "rtf header: $(head -1 "$work/s.rtf")"
[ "$(grep -c $'\r$' "$work/s.rtf")" = "$(wc -l <"$work/s.rtf")" ] || fail "not every line ends in CR LF"
grep -qF '\fs22      23/12/2004\fs18 \par \par' "$work/s.rtf" || fail "date line"
grep -qF '\pard\li100\tx4060 \cf0 \b Data entered: \tab Data normalised:' "$work/s.rtf" || fail "table heading"
grep -qE '\\cf[1-9]' "$work/s.rtf" && fail "colour codes in monochrome"
grep -qF '\red180\green0\blue135;' "$work/s.rtf" || fail "colour table missing in monochrome"
grep -qF 'Forward full scale watts  =  \b 150.00\b0' "$work/s.rtf" || fail "full scale"
[ "$(grep -cE '^\\cf0 -?[0-9]+\\tab ' "$work/s.rtf")" = 32 ] || fail "32 table rows"
# Colour mode.
run 0 summary --rtf "$work/c.rtf" --fwd "$fwd" --ref "$ref" --colour 1
grep -qF '\cf6 0\tab \cf3 ' "$work/c.rtf" || fail "colour row 1: $(grep -m1 '^.cf6 0' "$work/c.rtf")"

# Missing files: warnings, and a summary of zeros.
run 0 summary --rtf "$work/z.rtf" --fwd "$work/none.fwd" --ref "$work/none.ref"
grep -q "Forward calibration file not found" "$work/err" || fail "forward warning: $(cat "$work/err")"
grep -q "Reflected calibration file not found" "$work/err" || fail "reflected warning"
grep -qF 'Reflected mismatch seconds  =  \b 0.0\b0' "$work/z.rtf" || fail "zero summary"

# Usage errors write nothing.
run 1 summary
run 1 summary --rtf "$work/u.rtf" --colour 2
run 1 summary --rtf "$work/u.rtf" --tab-unit x
[ -e "$work/u.rtf" ] && fail "a refused run wrote its file"
run 4 summary --rtf "$work/no/such/folder/s.rtf"

# The PDF: title and 32 rows in its text.
run 0 summary --pdf "$work/s.pdf" --fwd "$fwd" --ref "$ref"
[ "$(head -c 4 "$work/s.pdf")" = "%PDF" ] || fail "no PDF written"
if command -v pdftotext >/dev/null; then
    pdftotext -layout "$work/s.pdf" "$work/s.txt"
    grep -q "Kelvox SWR calibration summary" "$work/s.txt" || fail "PDF title: $(head -5 "$work/s.txt")"
    rows=$(grep -cE '^ *[0-9]+ +[0-9.]+ +[0-9]+ +[0-9.]+ +[0-9]+ +[0-9.]+ +[0-9.]+ *$' "$work/s.txt")
    [ "$rows" = 32 ] || fail "PDF rows: $rows"
    grep -q "Page 1 of" "$work/s.txt" || fail "PDF footer"
else
    echo "pdftotext not installed: the PDF's text is not checked"
fi

# The table's columns in our PDF and in LibreOffice's PDF of the same RTF, with the default calibration
# files (rows 12 to 32 without data are kept) and tab units from none to a large screen font's.
source "$(dirname "$0")/missing-server.sh"
[ "$failures" -eq 0 ] || exit 1 # what failed so far is not hidden by a skip
command -v pdftotext >/dev/null || missing_server "pdftotext (poppler-utils)"
command -v soffice >/dev/null || missing_server "soffice (libreoffice-writer-nogui)"
mkdir -p "$work/cols"
for unit in 0 60 100; do
    run 0 summary --rtf "$work/cols/t$unit.rtf" --pdf "$work/cols/t$unit.pdf" --fwd "$fwd" --ref "$ref" \
        --tab-unit "$unit" --date 23/12/2004
    python3 "$(dirname "$0")/summary_columns.py" "$work/cols/t$unit.rtf" "$work/cols/t$unit.pdf" ||
        fail "our PDF's table with tab unit $unit"
done
mkdir -p "$work/lo"
(cd "$work/lo" && soffice -env:UserInstallation="file://$work/lo/profile" --headless --norestore \
    --convert-to pdf --outdir "$work/lo" "$work/cols/t0.rtf" "$work/cols/t60.rtf" "$work/cols/t100.rtf" \
    >/dev/null 2>&1)
for unit in 0 60 100; do
    [ -s "$work/lo/t$unit.pdf" ] || { fail "LibreOffice made no PDF of t$unit.rtf"; continue; }
    python3 "$(dirname "$0")/summary_columns.py" "$work/cols/t$unit.rtf" "$work/lo/t$unit.pdf" ||
        fail "LibreOffice's table with tab unit $unit"
done

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
