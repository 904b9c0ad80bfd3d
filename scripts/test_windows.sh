#!/usr/bin/env bash
# The Windows build, checked here without Windows: cross-builds the core, z9ctl.exe, z9tool.exe
# (against the Qt cache), the test programs and the installer with MinGW-w64 and runs them
# under Wine in a private prefix, together with z9ctl.exe against z9sim on a Wine COM port,
# compared with the host's z9ctl, and the installer end to end.
# Needs the host build that scripts/test.sh makes (or Z9_HOST_BUILD naming one with z9sim and
# z9ctl). `--clean` builds from scratch.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

take_clean_option "$@"

install_packages

host=${Z9_HOST_BUILD:-$Z9_ROOT/build/ci-plain}
if [ ! -x "$host/z9sim" ] || [ ! -x "$host/z9ctl" ]; then
    echo "no host build with z9sim and z9ctl in $host (run scripts/test.sh)" >&2
    exit 1
fi
win="$Z9_ROOT/build/ci-windows"
# Qt for Windows from its cache (verified and unpacked once), or built once without one.
qt=$("$Z9_ROOT/scripts/qt_mingw.sh")

build_tree "$win" -DCMAKE_TOOLCHAIN_FILE="$Z9_ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZ9_WERROR=ON -DZ9_HOST_BUILD="$host" -DZ9_QT_PREFIX="$qt"
echo "== tests (Windows build under Wine)"
status=0
ctest --test-dir "$win" --output-on-failure -j "${Z9_JOBS:-2}" || status=$?
# The prefix's Wine server was kept running for the tests; it is not needed any more.
WINEPREFIX="$win/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
exit "$status"
