#!/usr/bin/env bash
# Builds the installable releases into build/release/:
#   z9tool_<version>_amd64.deb          the Debian package (CPack, dependencies by dpkg-shlibdeps)
#   Z9Tool-<version>-setup.exe          the Windows installer (NSIS; /S silent, /D=folder)
#   Z9Tool-<version>-portable.zip       the same Windows files to unpack and run
# Release builds of their own in build/release/linux and build/release/windows; the Windows one
# uses the Qt cache (scripts/qt_mingw.sh, which builds Qt once when there is no cache).
# `--clean` builds from scratch.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

take_clean_option "$@"

install_packages
out=$Z9_ROOT/build/release
linux=$out/linux
windows=$out/windows
mkdir -p "$out"

build_tree "$linux" -DCMAKE_BUILD_TYPE=Release -DZ9_WERROR=ON -DCMAKE_CXX_COMPILER=g++ \
    -DZ9_BUILD_TESTS=OFF -DZ9_BUILD_BENCH=OFF
echo "== Debian package"
(cd "$linux" && cpack -G DEB -B "$linux/package" >/dev/null)
cp "$linux"/package/z9tool_*_amd64.deb "$out/"
if command -v lintian >/dev/null; then
    lintian "$out"/z9tool_*_amd64.deb || true
fi

qt=$("$Z9_ROOT/scripts/qt_mingw.sh")
build_tree "$windows" -DCMAKE_TOOLCHAIN_FILE="$Z9_ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZ9_WERROR=ON -DZ9_QT_PREFIX="$qt" -DZ9_BUILD_TESTS=OFF
cp "$windows"/package/Z9Tool-*-setup.exe "$windows"/package/Z9Tool-*-portable.zip "$out/"

echo "== releases in $out:"
(cd "$out" && ls -l -- *.deb *.exe *.zip)
