#!/usr/bin/env bash
# Builds Qt's qtbase for 64-bit Windows (MinGW-w64, posix threads) from Debian's own source
# package of the host's Qt, so that the host's moc, rcc and uic fit it exactly, and installs it
# into PREFIX. Used by scripts/qt_mingw.sh when there is no prebuilt cache; it runs once (about
# 30 minutes on 2 cores) and says what it does while it runs.
#   build_qt_mingw.sh PREFIX       (Z9_JOBS: parallel jobs, default the number of cores)
set -euo pipefail
prefix=$(realpath -m "$1")
jobs=${Z9_JOBS:-$(nproc)}
say() { echo "== Qt for Windows: $*"; }

version=$(dpkg-query -W -f='${source:Version}' libqt6core6 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "the host's Qt 6 (libqt6core6) is not installed" >&2
    exit 1
fi
work=${Z9_QT_WORK:-$(mktemp -d)}
mkdir -p "$work"
say "building qt6-base $version into $prefix (work folder $work, $jobs jobs)"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The source package needs a deb-src entry for the release this machine runs.
cd "$work"
if ! apt-get source --download-only "qt6-base=$version" >/dev/null 2>&1; then
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    say "adding a deb-src entry for $codename (apt-get source needs one)"
    # In the deb822 form, with the archive's key, as Debian 12's own entries are written (a
    # one-line entry for the same archive without it makes apt refuse both).
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$codename" | as_root tee /etc/apt/sources.list.d/z9tool-qt-src.sources >/dev/null
    as_root apt-get update -q
    say "downloading the source package"
    apt-get source --download-only "qt6-base=$version"
fi
dsc=$(ls qt6-base_*.dsc | head -1)
# The source the prebuilt cache was made from; another version is built unchecked.
if [ "$version" = 6.4.2+dfsg-10 ]; then
    say "checking the source package's SHA-256"
    sha256sum --quiet -c - <<'SUMS'
1b4b5c8610a553d4211fa81e268b1a3b0a6339ae5444fdb7e60d7616da651970  qt6-base_6.4.2+dfsg-10.dsc
4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e  qt6-base_6.4.2+dfsg.orig.tar.xz
d1a2621b1acb1606db7274ccdb96654564cea04af836c5b86da94e150714d16c  qt6-base_6.4.2+dfsg-10.debian.tar.xz
SUMS
fi
say "unpacking $dsc with Debian's patches"
rm -rf src
dpkg-source -x "$dsc" src >/dev/null

# The cross toolchain for Qt's own build: the -posix MinGW compilers.
cat >toolchain.cmake <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

say "configuring (the first minute: CMake's feature checks)"
# No sql, dbus, concurrent, xml, vulkan; no tabletevent (the dfsg source lacks the wintab
# headers the Windows plugin then needs); opengl on (the Windows plugin of 6.4.2 needs it);
# the bundled third-party libraries, which the target system has none of.
cmake -S src -B build -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    >configure.log 2>&1 || { tail -30 configure.log >&2; exit 1; }

say "compiling Core, Gui, Widgets, Network, PrintSupport, Test and the plugins"
cmake --build build -j "$jobs" 2>&1 | awk '/^\[[0-9]+\/[0-9]+\]/ { n++; if (n % 250 == 0) { print "== Qt for Windows: " $1 " steps"; fflush() } } /error|FAILED/ { print }'
[ "${PIPESTATUS[0]}" = 0 ] || exit 1

say "installing into $prefix"
cmake --install build >/dev/null
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
rm -rf "$prefix/doc"
say "done: $prefix"
