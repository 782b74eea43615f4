#!/bin/sh
# Writes a gzipped man page: the scdoc template with its @HELP@ line replaced by the options (and verbs)
# the program itself prints for --help, so the page lists exactly what the program takes.
# usage: make-man.sh PROGRAM TEMPLATE VERSION OUTPUT.gz
set -eu
program=$1 template=$2 version=$3 output=$4
here=$(dirname "$0")
fragment=$output.help.scd
"$program" --help | awk -f "$here/help2scd.awk" > "$fragment"
sed -e "s/@PROJECT_VERSION@/$version/g" "$template" |
    awk -v fragment="$fragment" '$0 == "@HELP@" { while ((getline l < fragment) > 0) print l; next } { print }' |
    scdoc > "$output.roff"
gzip -9n < "$output.roff" > "$output.tmp"
mv "$output.tmp" "$output"
rm -f "$fragment" "$output.roff"
