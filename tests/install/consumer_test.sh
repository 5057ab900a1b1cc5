#!/bin/sh
# Installs the built library into a temporary prefix and builds and runs a consumer against
# it, once through the CMake package and once through pkg-config.
# Usage: consumer_test.sh <build dir> <consumer source dir> <c++ compiler> [extra flags]
set -eu
BUILD="$1"
SRC="$2"
CXX="$3"
FLAGS="${4:-}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/marvane-install-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || {
    cat "$WORK/install.log"
    fail "cmake --install"
}

LIBDIR="$(dirname "$(find "$PREFIX" -name 'libMarvane_Dravon.so.6.0.4.4' | head -n 1)")"
[ -f "$LIBDIR/libMarvane_Dravon.so.6.0.4.4" ] || fail "library file not installed"
[ -L "$LIBDIR/libMarvane_Dravon.so.6" ] || fail "soname link missing"
[ "$(readlink "$LIBDIR/libMarvane_Dravon.so.6")" = libMarvane_Dravon.so.6.0.4.4 ] ||
    fail "soname link points elsewhere"
[ -L "$LIBDIR/libMarvane_Dravon.so" ] || fail "development link missing"
[ "$(readlink "$LIBDIR/libMarvane_Dravon.so")" = libMarvane_Dravon.so.6 ] ||
    fail "development link points elsewhere"
SONAME="$(objdump -p "$LIBDIR/libMarvane_Dravon.so.6.0.4.4" | awk '$1 == "SONAME" {print $2}')"
[ "$SONAME" = libMarvane_Dravon.so.6 ] || fail "soname is '$SONAME'"
for h in CMarvaneApp.h framework/framework.h framework/CWinApp.h win32/windows.h; do
    [ -f "$PREFIX/include/marvane/$h" ] || fail "header $h not installed"
done
[ -f "$LIBDIR/cmake/Marvane/MarvaneConfig.cmake" ] || fail "CMake package not installed"
[ -f "$LIBDIR/cmake/Marvane/MarvaneResources.cmake" ] || fail "resource function not installed"
for h in compat/windows.h compat/afxres.h compat/winres.h win32/resdefs.h; do
    [ -f "$PREFIX/include/marvane/$h" ] || fail "resource header $h not installed"
done
[ -f "$LIBDIR/pkgconfig/marvane.pc" ] || fail "marvane.pc not installed"

# Through the CMake package.
cmake -S "$SRC" -B "$WORK/cmake-build" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" \
    >"$WORK/configure.log" 2>&1 || {
    cat "$WORK/configure.log"
    fail "consumer configure"
}
cmake --build "$WORK/cmake-build" >"$WORK/build.log" 2>&1 || {
    cat "$WORK/build.log"
    fail "consumer build (CMake)"
}
OUT="$("$WORK/cmake-build/consumer")" || fail "consumer (CMake) exited with $?"
[ "$OUT" = "profile Marvane_Dravon.INI, resources loaded" ] ||
    fail "consumer (CMake) printed '$OUT'"

# Through pkg-config, from a copy of the prefix elsewhere (the package is relocatable).
mv "$PREFIX" "$WORK/moved"
PREFIX="$WORK/moved"
PCDIR="$(dirname "$(find "$PREFIX" -name marvane.pc | head -n 1)")"
export PKG_CONFIG_PATH="$PCDIR"
pkg-config --exists marvane || fail "pkg-config does not find marvane"
[ "$(pkg-config --modversion marvane)" = 6.0.4.4 ] || fail "pkg-config version"
PCLIBDIR="$(pkg-config --variable=libdir marvane)"
# shellcheck disable=SC2046,SC2086
"$CXX" $FLAGS -o "$WORK/consumer-pc" "$SRC/main.cpp" $(pkg-config --cflags --libs marvane) \
    -Wl,-rpath,"$PCLIBDIR" || fail "consumer build (pkg-config)"
OUT="$("$WORK/consumer-pc")" || fail "consumer (pkg-config) exited with $?"
[ "$OUT" = "profile Marvane_Dravon.INI" ] || fail "consumer (pkg-config) printed '$OUT'"
echo "consumer test passed"
