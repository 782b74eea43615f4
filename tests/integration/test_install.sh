#!/usr/bin/env bash
# The installed programs: they run from any prefix and read the share folder installed beside them,
# never the source tree they were built from; the programs in the build tree read the source tree.
set -euo pipefail
cli=${TARNIX_CLI:?TARNIX_CLI names the tarnix-cli binary}
src=${TARNIX_SRC:?TARNIX_SRC names the source tree}
build=${TARNIX_BUILD:?TARNIX_BUILD names the build tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset TARNIX_SHARE
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/inst" >/dev/null || fail "cmake --install exited $?"
for f in bin/tarnix bin/tarnix-cli share/tarnix/demo/kvq.ini share/tarnix/demo/Filters/xparams.dat \
    share/tarnix/help/tarnix.qhc share/tarnix/help/tarnix.qch share/tarnix/help/images/TfrmDSP.png \
    share/applications/tarnix.desktop share/metainfo/org.ornwerks.tarnix.metainfo.xml \
    share/icons/hicolor/scalable/apps/tarnix.svg share/icons/hicolor/64x64/apps/tarnix.png \
    share/man/man1/tarnix.1.gz share/man/man1/tarnix-cli.1.gz lib/udev/rules.d/99-kelvox.rules \
    etc/xdg/ornwerks/tarnix.ini; do
    [ -e "$work/inst/$f" ] || fail "$f not installed"
done
# The update file carries the installed version.
version=$(sed -n 's/^project(Tarnix VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
grep -qx "localversion=${version//./,}" "$work/inst/etc/xdg/ornwerks/tarnix.ini" ||
    fail "update file: $(cat "$work/inst/etc/xdg/ornwerks/tarnix.ini")"

share_of() { "$1" paths | sed -n 's/^Share folder=//p'; }
[ "$(share_of "$cli")" = "$src/share" ] || fail "the build's tarnix-cli reads $(share_of "$cli")"
[ "$(share_of "$work/inst/bin/tarnix-cli")" = "$work/inst/share/tarnix" ] ||
    fail "the installed tarnix-cli reads $(share_of "$work/inst/bin/tarnix-cli")"

# Moved elsewhere after installing, it follows its own prefix.
mv "$work/inst" "$work/moved"
[ "$(share_of "$work/moved/bin/tarnix-cli")" = "$work/moved/share/tarnix" ] ||
    fail "the moved tarnix-cli reads $(share_of "$work/moved/bin/tarnix-cli")"

n=$("$work/moved/bin/tarnix-cli" --vantor "$work/moved/share/tarnix/demo" params show | grep -vc '^#')
[ "$n" = 74 ] || fail "the installed tarnix-cli listed $n parameters of the installed demo"
echo "ok"
