#!/usr/bin/env bash
# Prints the install prefix of Qt 6 for the Windows cross-build, making it first when needed:
#   1. the prebuilt cache (../shared/qt-mingw beside the project, or Z9_QT_CACHE): its checksum
#      is verified and it is unpacked once into build/qt-mingw/, kept across builds;
#   2. else a prefix built before by scripts/build_qt_mingw.sh in the user's cache folder;
#   3. else that script builds it now (once: about 30 minutes on 2 cores).
# Everything but the prefix goes to stderr, so callers can take the output as the path.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

name=qt6.4.2-base-x86_64-w64-mingw32-posix
cache=${Z9_QT_CACHE:-$Z9_ROOT/../shared/qt-mingw}
archive=$cache/$name.tar.xz
unpacked=$Z9_ROOT/build/qt-mingw
user_cache=${XDG_CACHE_HOME:-$HOME/.cache}/z9tool/$name

if [ -f "$archive" ]; then
    stamp=$unpacked/$name.sha256
    if ! cmp -s "$archive.sha256" "$stamp" || [ ! -f "$unpacked/$name/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        echo "== Qt for Windows: verifying and unpacking $archive" >&2
        (cd "$cache" && sha256sum --quiet -c "$name.tar.xz.sha256") >&2 || {
            echo "the Qt cache $archive does not match its checksum" >&2
            exit 1
        }
        rm -rf "$unpacked"
        mkdir -p "$unpacked"
        tar -xJf "$archive" -C "$unpacked"
        cp "$archive.sha256" "$stamp"
    fi
    echo "$unpacked/$name"
elif [ -f "$user_cache/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$user_cache"
else
    echo "== Qt for Windows: no cache in $cache; building it from Debian's source into $user_cache" >&2
    "$Z9_ROOT/scripts/build_qt_mingw.sh" "$user_cache" >&2
    echo "$user_cache"
fi
