#!/usr/bin/env bash
# Makes the private Wine prefix the Windows tests run in, once, headless and without the Mono
# and Gecko installers; then keeps a Wine server running for a while, so that the test programs
# do not each pay for starting one.
#   wine_prefix.sh WINE PREFIX
set -euo pipefail
wine=$1
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Without the 32-bit half of Wine, wineboot reports that it could not run its 32-bit
    # helpers; the 64-bit prefix the tests need is complete all the same.
    "$wine" wineboot -i </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 || true
    # The registry files are written when the server ends.
    "$wineserver" -w
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wineboot made no prefix in $WINEPREFIX" >&2
        exit 1
    fi
fi
# Neither the server nor the helpers Wine starts in the background may hold on to the output
# of the caller (ctest waits for it to close).
# (A server already running for this prefix refuses to start a second one; that is fine.)
"$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
# The first program started after the prefix was made still finishes its set-up; do it here.
"$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1
