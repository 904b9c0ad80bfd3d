#!/usr/bin/env bash
# Makes the private Wine prefix the Windows tests run in, once, headless and without the Mono
# and Gecko installers; then keeps a Wine server running for a while, so that the test programs
# do not each pay for starting one.
#   wine_prefix.sh WINE PREFIX
set -euo pipefail
wine=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Without the 32-bit half of Wine, wineboot reports that it could not run its 32-bit
    # helpers; the 64-bit prefix the tests need is complete all the same.
    "$wine" wineboot -i 2>&1 | grep -v syswow64 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wineboot made no prefix in $WINEPREFIX" >&2
        exit 1
    fi
fi
"$(dirname "$wine")/wineserver" -p30
# The first program started after the prefix was made still finishes its set-up; do it here.
"$wine" cmd /c exit 0
