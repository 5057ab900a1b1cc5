#!/bin/sh
# Installs the library into a temporary prefix, builds the generated-style application in app/
# through the CMake package (and its sources through pkg-config), and runs it twice, driven by
# injected input: the settings that the first run saves come back in the second.
# Usage: porting_test.sh <build dir> <tests/porting dir> <c++ compiler> [extra flags]
set -eu
BUILD="$1"
HERE="$2"
CXX="$3"
FLAGS="${4:-}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/marvane-porting-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$WORK/log" ] && { echo "--- record:" >&2; cat "$WORK/log" >&2; }
    exit 1
}

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || {
    cat "$WORK/install.log"
    fail "cmake --install"
}
for h in windows.h tchar.h afxwin.h afxext.h afxdlgs.h afxcmn.h afxdialogex.h afxres.h \
    commctrl.h commdlg.h shlwapi.h shellapi.h shlobj.h SDKDDKVer.h winres.h marvane_generic.h; do
    [ -f "$PREFIX/include/marvane/compat/$h" ] || fail "compatibility header $h not installed"
done

cmake -S "$HERE/harness" -B "$WORK/build" -DPORT_APP_DIR="$HERE/app" \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" >"$WORK/configure.log" 2>&1 || {
    cat "$WORK/configure.log"
    fail "configure"
}
cmake --build "$WORK/build" >"$WORK/build.log" 2>&1 || {
    cat "$WORK/build.log"
    fail "build (CMake)"
}
APP="$(find "$WORK/build" -name PortApp -type f | head -n 1)"
[ -x "$APP" ] || fail "no PortApp program"

# Every place the program may write is in the work folder.
export MARVANE_WINDOWS_DIR="$WORK/config"
export XDG_CONFIG_HOME="$WORK/config"
export HOME="$WORK/home"
mkdir -p "$MARVANE_WINDOWS_DIR" "$HOME"
export MARVANE_PORT_LOG="$WORK/log"

# Runs the program; fails when it does not exit with code 0 within a second.
run() {
    start=$(date +%s%N)
    MARVANE_PORT_RUN="$1" "$APP" >"$WORK/out-$1" 2>&1 || fail "run $1 exited with $? ($(cat "$WORK/out-$1"))"
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    [ "$ms" -lt 1000 ] || fail "run $1 took $ms ms"
}

MARVANE_PORT_PNG="${MARVANE_PORT_PNG:-$WORK/dialog.png}" run first
run second
cat >"$WORK/expected" <<'END'
init name=sample count=5 limit=1000 offset=-20 mask=255 ratio=0.25 scale=1.5 enabled=1 mode=1 color=2 shape=Circle status=Runs: 0
icon=1
box [PortApp] Please enter an integer between 0 and 100.
after-ok open=1 focus=1001 selection=0-3
edited name=ported count=500 limit=4000000000 offset=-123456 mask=3735928559 ratio=0.75 scale=2.5 enabled=0 mode=2 color=0 shape=Square status=Colour: Red
init name=ported count=42 limit=4000000000 offset=-123456 mask=3735928559 ratio=0.75 scale=2.5 enabled=0 mode=2 color=0 shape=Square status=Runs: 1
window-menu items=3 last=&About PortApp... id=16
about open=1 owner=1
about closed=1
box [PortApp] Failed to launch help.
after-reset name=sample status=Name reset to sample
END
diff "$WORK/expected" "$WORK/log" >&2 || fail "the runs differ from the expected record"

# The settings are in the registry key's file.
INI="$MARVANE_WINDOWS_DIR/Local AppWizard-Generated Applications/PortApp.ini"
[ -f "$INI" ] || fail "no settings file $INI"
grep -q '^\[Settings\]' "$INI" || fail "no [Settings] section"
grep -q '^Name=ported' "$INI" || fail "no Name entry"
grep -q '^History=BAPOOLNKON' "$INI" || fail "History is not the binary text: $(grep History "$INI")"

# Through pkg-config: the same sources compile and link with the module's flags.
export PKG_CONFIG_PATH="$(dirname "$(find "$PREFIX" -name marvane-main.pc | head -n 1)")"
PCLIBDIR="$(pkg-config --variable=libdir marvane)"
# shellcheck disable=SC2046,SC2086
"$CXX" $FLAGS -o "$WORK/PortApp-pc" "$HERE/app/PortApp.cpp" "$HERE/app/PortAppDlg.cpp" \
    "$HERE/app/stdafx.cpp" $(pkg-config --cflags --libs marvane-main) -Wl,-rpath,"$PCLIBDIR" \
    >"$WORK/pc.log" 2>&1 || {
    cat "$WORK/pc.log"
    fail "build (pkg-config)"
}
# Without its resources the dialog cannot be created: the program ends at once with code 0.
unset MARVANE_PORT_LOG
APP="$WORK/PortApp-pc"
run pkgconfig
echo "porting test passed"
