#!/usr/bin/env bash
# Ends the tests' Wine server and the X server wine_prefix.sh started on DISPLAY_NUMBER.
#   wine_display_stop.sh WINE PREFIX DISPLAY_NUMBER
set -uo pipefail
WINEPREFIX=$2 "$(dirname "$1")/wineserver" -k 2>/dev/null
lock=/tmp/.X$3-lock
if [ -f "$lock" ]; then
    pid=$(tr -d ' ' <"$lock")
    # Only an X server of this display, and only Xvfb.
    if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
        kill "$pid"
    fi
fi
exit 0
