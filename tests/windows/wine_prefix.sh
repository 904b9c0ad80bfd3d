#!/usr/bin/env bash
# Makes the private Wine prefix the Windows tests run in, once, headless and without the Mono
# and Gecko installers; then keeps a Wine server running for a while, so that the test programs
# do not each pay for starting one.
# With a display number, it also starts an X server (Xvfb) on it, for the widget tests: every
# program of one Wine server must see the same display, since Wine's desktop process keeps the
# first one it saw. wine_display_stop.sh ends it.
#   wine_prefix.sh WINE PREFIX [DISPLAY_NUMBER]
set -euo pipefail
wine=$1
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${3:-}" ]; then
    if [ ! -e "/tmp/.X11-unix/X$3" ]; then
        setsid Xvfb ":$3" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$3" ] && break
            sleep 0.05
        done
    fi
    export DISPLAY=":$3"
fi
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
# Wine has neither Arial nor Courier New, the panel's two faces: the panel is measured with
# Liberation Sans and Liberation Mono, metric-compatible with them, installed under the
# prefix's fonts and put in their places (a missing fixed-pitch face widens the name column).
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ ! -f "$fonts/LiberationMono-Regular.ttf" ] && [ -d /usr/share/fonts/truetype/liberation ]; then
    cp /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf \
        /usr/share/fonts/truetype/liberation/LiberationMono-*.ttf "$fonts/"
    for face in Arial Helvetica; do
        "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
            /d 'Liberation Sans' /f </dev/null >/dev/null 2>&1
    done
    for face in 'Courier New' Courier; do
        "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
            /d 'Liberation Mono' /f </dev/null >/dev/null 2>&1
    done
fi
# The tests' display has no window manager: a window Wine hands to one waits for it, about two
# seconds, each time it is hidden; unmanaged, the test programs' windows come and go at once.
if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        </dev/null >/dev/null 2>&1
fi
# Neither the server nor the helpers Wine starts in the background may hold on to the output
# of the caller (ctest waits for it to close).
# (A server already running for this prefix refuses to start a second one; that is fine.)
"$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
# The first program started after the prefix was made still finishes its set-up; do it here.
"$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1
