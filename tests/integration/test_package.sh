#!/usr/bin/env bash
# The Debian package: made by cpack from this build, unpacked into a fresh root, its programs run from
# there with the source and build trees hidden (a private mount namespace covers them where the
# machine allows it); its control data, desktop entry, metainfo, update file and man pages checked
# (every verb of the sources in --help and the man page); lintian runs and finds no error (its
# warnings are printed).
set -euo pipefail
src=${TARNIX_SRC:?TARNIX_SRC names the source tree}
build=${TARNIX_BUILD:?TARNIX_BUILD names the build tree}
work=$(mktemp -d /tmp/tarnix-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=offscreen TARNIX_AUTO_ANSWER=1
unset TARNIX_SHARE
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Tarnix VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# The package, from the binaries this build already has.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack exited $?"; }
deb=$(ls "$work"/out/tarnix_*.deb)

# Control data: the version, runtime dependencies computed from the libraries (and the Wayland
# platform plugin, which no library names), none of them -dev,
# the post-install script about the udev rule and the plugdev group.
[ "$(dpkg-deb -f "$deb" Package)" = tarnix ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libftdi1-2 libqt6widgets6 libqt6serialport6 qt6-wayland; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
! grep -q -- '-dev\b' <<<"$depends" || fail "Depends names a -dev package: $depends"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] || fail "no executable postinst"
sh -n "$work/control/postinst" || fail "postinst does not parse"
grep -q 'usermod -aG plugdev' "$work/control/postinst" || fail "postinst says nothing about plugdev"
grep -q 'udevadm control --reload' "$work/control/postinst" || fail "postinst does not reload udev"
grep -qx /etc/xdg/ornwerks/tarnix.ini "$work/control/conffiles" || fail "the update file is no conffile"

# The files, where a Debian system looks for them.
root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/tarnix usr/bin/tarnix-cli usr/share/tarnix/demo/kvq.ini usr/share/tarnix/Caldata \
    usr/lib/udev/rules.d/99-kelvox.rules usr/share/applications/tarnix.desktop \
    usr/share/metainfo/org.ornwerks.tarnix.metainfo.xml usr/share/icons/hicolor/scalable/apps/tarnix.svg \
    usr/share/icons/hicolor/16x16/apps/tarnix.png usr/share/icons/hicolor/256x256/apps/tarnix.png \
    usr/share/man/man1/tarnix.1.gz usr/share/man/man1/tarnix-cli.1.gz usr/share/doc/tarnix/copyright \
    etc/xdg/ornwerks/tarnix.ini usr/lib/tarnix/tarnix_web.so usr/lib/tarnix/tarnix_help.so \
    usr/lib/tarnix/tarnix_database.so; do
    [ -e "$root/$f" ] || fail "$f not in the package"
done
# The machine-wide update file: the update window shows this version as the installed one.
for line in "localversion=${version//./,}" "localdescription=Tarnix $version"; do
    grep -qx "$line" "$root/etc/xdg/ornwerks/tarnix.ini" || fail "update file lacks $line"
done
file "$root/usr/share/icons/hicolor/48x48/apps/tarnix.png" | grep -q '48 x 48' || fail "48x48 icon size"
cmp -s "$root/usr/lib/udev/rules.d/99-kelvox.rules" "$src/packaging/99-kelvox.rules" || fail "udev rule differs"
desktop-file-validate "$root/usr/share/applications/tarnix.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.ornwerks.tarnix.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "appstreamcli validate"; }

# The programs as they run from the unpacked root, with the trees they were built from out of reach.
cat >"$work/run.sh" <<'RUN'
set -eu
bin=$1/usr/bin
"$bin/tarnix-cli" --version
"$bin/tarnix" --version
"$bin/tarnix-cli" paths
"$bin/tarnix-cli" --sim version
"$bin/tarnix" --demo --tour "$2" > "$2.log" 2>&1
"$bin/tarnix-cli" --help
XDG_CONFIG_DIRS=$1/etc/xdg "$bin/tarnix-cli" update check --port 1 2>/dev/null | grep '^Local' || true
RUN
hide() {
    # Inside its own mount namespace the trees lie under empty file systems.
    # The build tree first: it may lie inside the source tree.
    local cover="mount -t tmpfs tarnix-hidden \"\$1\" && mount -t tmpfs tarnix-hidden \"\$0\" && shift && bash \"\$@\""
    if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
        unshare -m sh -c "$cover" "$src" "$build" "$@"
    elif unshare -r -m true 2>/dev/null; then
        unshare -r -m sh -c "$cover" "$src" "$build" "$@"
    else
        echo "note: no private mount namespace here; the trees stay visible, the share folder is checked" >&2
        bash "$@"
    fi
}
hide "$work/run.sh" "$root" "$work/tour" >"$work/run.out" 2>"$work/run.err" ||
    { cat "$work/run.err" "$work/tour.log" 2>/dev/null || true; fail "running the unpacked programs"; }
out=$(cat "$work/run.out")
grep -qx "tarnix-cli $version" <<<"$out" || fail "tarnix-cli --version: $out"
grep -qx "tarnix $version" <<<"$out" || fail "tarnix --version: $out"
grep -qx "Share folder=$root/usr/share/tarnix" <<<"$out" || fail "the unpacked tarnix-cli reads another share folder: $out"
grep -qx "Kelvox v1.20 ready" <<<"$out" || fail "tarnix-cli --sim version: $out"
grep -qx "Local version=${version//./,}" <<<"$out" && grep -qx "Local version configured=yes" <<<"$out" ||
    fail "the package's update file is not read: $out"
[ -s "$work/tour/TfrmMain.png" ] || { cat "$work/tour.log"; fail "the unpacked tarnix's tour wrote no TfrmMain.png"; }
grep -qx "USB: KELVOX simulator  s/n: SIM00001" "$work/tour/TfrmMain.txt" || fail "the tour's main window"
[ -s "$work/tour/UsbPermissionsDialog.png" ] || fail "the tour has no USB permissions window"
# The windows of the modules, loaded from the package's lib/tarnix.
for w in TfrmWeb TfrmHelp TfrmDBpassword; do
    [ -s "$work/tour/$w.png" ] || { cat "$work/tour.log"; fail "the unpacked tarnix's tour has no $w"; }
done
! grep -q 'cannot open' "$work/tour.log" || { cat "$work/tour.log"; fail "a module's window did not open"; }

# Each module's window opens from the unpacked package, and with a module removed the rest works.
cp "$src/tests/integration/test_modules.sh" "$work/modules.sh"
TARNIX=$root/usr/bin/tarnix TARNIX_MODULE_DIR=$root/usr/lib/tarnix hide "$work/modules.sh" >"$work/modules.log" 2>&1 ||
    { cat "$work/modules.log"; fail "the modules from the package"; }

# The man pages name every option and verb the programs take.
man_text() { gzip -dc "$root/usr/share/man/man1/$1.1.gz" | sed -e 's/\\f[BIR]//g' -e 's/\\-/-/g' -e 's/\\(em/-/g'; }
verbs=$(sed -n '/^verbs:/,/^$/p' <<<"$out" | awk '/^  [^ ]/ { print $1 }' | sort -u)
# Every verb the program has (as its sources register them) is listed by --help.
registered=$(cat "$src"/src/app/cli/*.cpp | tr '\n' ' ' | grep -o 'TARNIX_CLI_VERB( *"[^"]*"' |
    sed 's/.*"\(.*\)"$/\1/' | sort -u)
[ -n "$registered" ] || fail "no verbs found in the sources"
missing=$(comm -23 <(printf '%s\n' "$registered") <(printf '%s\n' "$verbs"))
[ -z "$missing" ] || fail "--help lists no line for the verbs: $missing"
cli_page=$(man_text tarnix-cli)
gui_page=$(man_text tarnix)
for v in $verbs; do
    grep -q "^$v\b" <<<"$cli_page" || fail "tarnix-cli.1 lacks the verb $v"
done
for o in --sim --sim-state --sim-fault --trace --serial --vantor --version --help; do
    grep -q -- "^$o\b" <<<"$cli_page" || fail "tarnix-cli.1 lacks $o"
done
for o in --simulate --demo --tour --trace --version --help; do
    grep -q -- "^$o\b" <<<"$gui_page" || fail "tarnix.1 lacks $o"
done

# lintian: no errors; its warnings are shown. It must run: its own failure fails the test too.
rc=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || rc=$?
sed 's/^/lintian: /' "$work/lintian.log"
[ "$rc" -eq 0 ] || fail "lintian exited $rc"
! grep -q '^E:' "$work/lintian.log" || fail "lintian found errors"
echo "package $version: ok"
